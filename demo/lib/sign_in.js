// The service's own sign-in: dynamic client registration, authorization codes bound to a PKCE
// S256 challenge, access tokens with a configurable lifetime and refresh tokens that rotate.
// Everything is kept in memory for the life of the process.

import { createHash, randomBytes, timingSafeEqual } from "node:crypto";

// velnor's listener is the only kind of client this demo signs in: it waits on 127.0.0.1 at
// /callback on a port of its own.
const LOOPBACK_REDIRECT = /^http:\/\/127\.0\.0\.1:([1-9][0-9]{0,4})\/callback$/;
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;
const VERIFIER = /^[A-Za-z0-9._~-]{43,128}$/;
const CODE_LIFETIME_SECONDS = 600;

export class OAuthError extends Error {
  constructor(error, description) {
    super(description);
    this.error = error;
  }
  toJson() {
    return { error: this.error, error_description: this.message };
  }
}

export function isLoopbackRedirect(text) {
  const match = typeof text === "string" ? LOOPBACK_REDIRECT.exec(text) : null;
  return match !== null && Number(match[1]) <= 65535;
}

function newSecret(prefix) {
  return prefix + randomBytes(32).toString("base64url");
}

function s256(verifier) {
  return createHash("sha256").update(verifier, "ascii").digest("base64url");
}

function sameText(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && timingSafeEqual(left, right);
}

function requireText(body, name) {
  const value = body[name];
  if (typeof value !== "string" || value === "") {
    throw new OAuthError("invalid_request", `The request needs ${name}.`);
  }
  return value;
}

export class SignInStore {
  // tokenLifetime: seconds an access token lives. now: a clock in seconds, with its fraction, so
  // that a token of one second lives a whole second and not whatever is left of the current one.
  constructor({ tokenLifetime, now = () => Date.now() / 1000 }) {
    this.tokenLifetime = tokenLifetime;
    this.now = now;
    this.clients = new Map(); // client_id -> { client_name, redirect_uris }
    this.codes = new Map(); // code -> { clientId, redirectUri, challenge, scope, resource, expiresAt }
    this.accessTokens = new Map(); // token -> { clientId, scope, expiresAt }
    this.refreshTokens = new Map(); // token -> { clientId, scope }
  }

  register(body) {
    const uris = body.redirect_uris;
    if (!Array.isArray(uris) || uris.length === 0) {
      throw new OAuthError("invalid_redirect_uri", "Give redirect_uris: a list of the addresses to come back to.");
    }
    for (const uri of uris) {
      if (!isLoopbackRedirect(uri)) {
        throw new OAuthError(
          "invalid_redirect_uri",
          "This service only signs in apps that wait at http://127.0.0.1:<port>/callback.",
        );
      }
    }
    if (body.client_name !== undefined && typeof body.client_name !== "string") {
      throw new OAuthError("invalid_client_metadata", "client_name must be text.");
    }
    const clientName = (body.client_name ?? "An app").slice(0, 200);
    const clientId = newSecret("demo-client-");
    this.clients.set(clientId, { client_name: clientName, redirect_uris: [...uris] });
    return {
      client_id: clientId,
      client_id_issued_at: Math.floor(this.now()),
      client_name: clientName,
      redirect_uris: [...uris],
      grant_types: ["authorization_code", "refresh_token"],
      response_types: ["code"],
      token_endpoint_auth_method: "none",
    };
  }

  // Checks the values of an authorize request (from the address or from the Sign in form) and
  // gives what the page and the code need. Throws an OAuthError for anything wrong.
  checkAuthorize(params) {
    const clientId = params.get("client_id") ?? "";
    const client = this.clients.get(clientId);
    if (!client) throw new OAuthError("invalid_client", "This app is not registered with the service. Start the sign in again.");
    const redirectUri = params.get("redirect_uri") ?? "";
    if (!isLoopbackRedirect(redirectUri) || !client.redirect_uris.includes(redirectUri)) {
      throw new OAuthError("invalid_request", "The address to come back to is not one this app registered.");
    }
    if (params.get("response_type") !== "code") {
      throw new OAuthError("unsupported_response_type", "Only response_type=code is supported.");
    }
    const challenge = params.get("code_challenge") ?? "";
    if (params.get("code_challenge_method") !== "S256" || !CHALLENGE.test(challenge)) {
      throw new OAuthError("invalid_request", "The sign in needs a PKCE code_challenge made with S256.");
    }
    const scope = params.get("scope") === "full" ? "full" : "everyday";
    return {
      clientId,
      clientName: client.client_name,
      redirectUri,
      challenge,
      scope,
      state: params.get("state"),
      resource: params.get("resource"),
    };
  }

  issueCode(request) {
    this.prune();
    const code = randomBytes(32).toString("base64url");
    this.codes.set(code, {
      clientId: request.clientId,
      redirectUri: request.redirectUri,
      challenge: request.challenge,
      scope: request.scope,
      resource: request.resource,
      expiresAt: this.now() + CODE_LIFETIME_SECONDS,
    });
    return code;
  }

  // The token endpoint. resourceAddress is this service's MCP address, which a given
  // "resource" must name.
  token(body, resourceAddress) {
    const grant = body.grant_type;
    if (grant === "authorization_code") return this.exchangeCode(body, resourceAddress);
    if (grant === "refresh_token") return this.refresh(body, resourceAddress);
    throw new OAuthError("unsupported_grant_type", "grant_type must be authorization_code or refresh_token.");
  }

  exchangeCode(body, resourceAddress) {
    const code = requireText(body, "code");
    const clientId = requireText(body, "client_id");
    const redirectUri = requireText(body, "redirect_uri");
    const verifier = requireText(body, "code_verifier");
    // A code is good for one try only, whether that try succeeds or not.
    const entry = this.codes.get(code);
    this.codes.delete(code);
    if (!entry || entry.expiresAt < this.now()) {
      throw new OAuthError("invalid_grant", "This sign in code is unknown, used or out of date. Start the sign in again.");
    }
    if (!sameText(entry.clientId, clientId)) {
      throw new OAuthError("invalid_grant", "This sign in code was given to another app.");
    }
    if (!sameText(entry.redirectUri, redirectUri)) {
      throw new OAuthError("invalid_grant", "redirect_uri is not the one the sign in started with.");
    }
    if (!VERIFIER.test(verifier) || !sameText(s256(verifier), entry.challenge)) {
      throw new OAuthError("invalid_grant", "The code_verifier does not match the sign in's code_challenge.");
    }
    this.checkResource(body.resource, resourceAddress);
    return this.issueTokens(clientId, entry.scope);
  }

  refresh(body, resourceAddress) {
    const refreshToken = requireText(body, "refresh_token");
    const clientId = requireText(body, "client_id");
    const entry = this.refreshTokens.get(refreshToken);
    if (!entry || !sameText(entry.clientId, clientId)) {
      throw new OAuthError("invalid_grant", "This refresh token is unknown or was already used. Sign in again.");
    }
    this.checkResource(body.resource, resourceAddress);
    // Rotation: the refresh token just used stops working, the answer carries a new one.
    this.refreshTokens.delete(refreshToken);
    return this.issueTokens(clientId, entry.scope);
  }

  checkResource(resource, resourceAddress) {
    if (resource !== undefined && resource !== resourceAddress) {
      throw new OAuthError("invalid_target", `resource must be ${resourceAddress}.`);
    }
  }

  issueTokens(clientId, scope) {
    this.prune();
    const accessToken = newSecret("demo-at-");
    const refreshToken = newSecret("demo-rt-");
    this.accessTokens.set(accessToken, { clientId, scope, expiresAt: this.now() + this.tokenLifetime });
    this.refreshTokens.set(refreshToken, { clientId, scope });
    return {
      access_token: accessToken,
      token_type: "Bearer",
      expires_in: this.tokenLifetime,
      refresh_token: refreshToken,
      scope,
    };
  }

  // The sign-in an access token belongs to, or null when it is unknown or has run out.
  lookupAccessToken(token) {
    const entry = this.accessTokens.get(token);
    if (!entry) return null;
    if (entry.expiresAt <= this.now()) {
      this.accessTokens.delete(token);
      return null;
    }
    return entry;
  }

  // Every access token issued so far reads as run out from now on; refresh tokens still work.
  endAccessTokens() {
    for (const entry of this.accessTokens.values()) entry.expiresAt = 0;
  }

  prune() {
    const now = this.now();
    for (const [code, entry] of this.codes) if (entry.expiresAt < now) this.codes.delete(code);
    for (const [token, entry] of this.accessTokens) if (entry.expiresAt <= now) this.accessTokens.delete(token);
  }
}

// Whether a bearer token is the demo key, compared in constant time.
export function isDemoKey(token, key) {
  return sameText(token, key);
}
