// The demo Velnor service: the MCP endpoint of a small company's tools on the official MCP SDK,
// bearer authentication with a demo key or the service's own sign-in, and the OAuth endpoints
// and authorize page that velnor login uses. It listens on loopback only.

import http from "node:http";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { registerTools } from "./lib/catalogue.js";
import { DEMO_USER, makeCompanies } from "./lib/company_data.js";
import { BodyError, readBody, readObjectBody, redirect, sendHtml, sendJson } from "./lib/http_io.js";
import { OAuthError, SignInStore, isDemoKey } from "./lib/sign_in.js";
import { authorizePage, errorPage } from "./lib/authorize_page.js";
import { USAGE, parseOptions } from "./lib/options.js";

let options;
try {
  options = parseOptions(process.argv.slice(2), process.env);
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.exit(2);
}
if (options.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}

const companies = makeCompanies();
const signIns = new SignInStore({ tokenLifetime: options.tokenLifetime });
let origin = "";

// Texts from requests are shown without control characters, so that a request cannot forge log
// lines; tokens, codes and keys are never logged.
function shown(text) {
  return String(text).replace(/[\x00-\x1f\x7f]/g, "?").slice(0, 80);
}

function log(line) {
  if (!options.quiet) process.stderr.write(`[demo] ${line}\n`);
}

// Who a request is: the demo key, a live access token of the service's sign-in, or nobody.
function authenticate(req) {
  const header = req.headers.authorization ?? "";
  const match = /^Bearer ([\x21-\x7e]+)$/.exec(header);
  if (!match) return null;
  const token = match[1];
  if (isDemoKey(token, options.key)) {
    return { token, clientId: "demo-key", scopes: ["full"], extra: { how: "the demo key" } };
  }
  const signIn = signIns.lookupAccessToken(token);
  if (!signIn) return null;
  return {
    token,
    clientId: signIn.clientId,
    scopes: [signIn.scope],
    expiresAt: signIn.expiresAt,
    extra: { how: `a browser sign in (${signIn.scope === "full" ? "full control" : "everyday work"})` },
  };
}

function refuse(res) {
  sendJson(
    res,
    401,
    { jsonrpc: "2.0", id: null, error: { code: -32001, message: "Missing, unknown or expired bearer token." } },
    { "WWW-Authenticate": 'Bearer error="invalid_token"' },
  );
}

// A new server and a new stateless transport for every request, closed when the answer is out:
// a stateless transport takes one request only, and a server one transport only.
function buildMcpServer() {
  const server = new McpServer({ name: "velnor-demo", version: "0.1.0" });
  registerTools(server, {
    companies,
    bench: options.bench,
    how: (authInfo) => `signed in with ${authInfo?.extra?.how ?? "an unknown credential"}`,
    fileAddress: (company, table, id, name) =>
      `${origin}/files/${encodeURIComponent(company.id)}/${encodeURIComponent(table)}/${encodeURIComponent(id)}/${encodeURIComponent(name)}`,
  });
  return server;
}

async function handleMcp(req, res, auth) {
  const text = await readBody(req);
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    sendJson(res, 400, { jsonrpc: "2.0", id: null, error: { code: -32700, message: "Parse error" } });
    return "parse error";
  }
  const server = buildMcpServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on("close", () => {
    transport.close();
    server.close();
  });
  await server.connect(transport);
  req.auth = auth;
  await transport.handleRequest(req, res, body);
  const tool = body?.method === "tools/call" ? ` ${shown(body?.params?.name)}` : "";
  return `${shown(body?.method)}${tool}`;
}

function resourceAddress(req) {
  return `http://${req.headers.host ?? origin.slice("http://".length)}/api/mcp`;
}

async function handleOAuth(req, res, path) {
  let body;
  try {
    body = await readObjectBody(req);
  } catch (error) {
    if (!(error instanceof BodyError)) throw error;
    sendJson(res, error.status === 413 ? 413 : 400, { error: "invalid_request", error_description: error.message });
    return "bad body";
  }
  try {
    if (path === "/api/mcp/oauth/register") {
      sendJson(res, 201, signIns.register(body));
      return "registered";
    }
    const answer = signIns.token(body, resourceAddress(req));
    sendJson(res, 200, answer, { Pragma: "no-cache" });
    return `${shown(body.grant_type)} granted`;
  } catch (error) {
    if (!(error instanceof OAuthError)) throw error;
    sendJson(res, 400, error.toJson());
    return `${path.endsWith("/register") ? "registration" : shown(body.grant_type)} refused: ${error.error}`;
  }
}

async function handleAuthorize(req, res) {
  let params;
  if (req.method === "GET") {
    params = new URL(req.url, origin).searchParams;
  } else {
    params = new URLSearchParams(await readBody(req, 64 * 1024));
  }
  let request;
  try {
    request = signIns.checkAuthorize(params);
  } catch (error) {
    if (!(error instanceof OAuthError)) throw error;
    sendHtml(res, 400, errorPage(error.message));
    return `refused: ${error.error}`;
  }
  if (req.method === "GET" && !options.autoSignIn) {
    sendHtml(res, 200, authorizePage(request, DEMO_USER.name));
    return "page shown";
  }
  const back = new URL(request.redirectUri);
  if (params.get("decision") === "allow" || (req.method === "GET" && options.autoSignIn)) {
    back.searchParams.set("code", signIns.issueCode(request));
  } else {
    back.searchParams.set("error", "access_denied");
  }
  if (request.state !== null) back.searchParams.set("state", request.state);
  redirect(res, back.toString());
  return back.searchParams.has("code") ? "code issued" : "denied";
}

function handleFile(req, res, path, auth) {
  if (!auth) return refuse(res);
  let parts;
  try {
    parts = path.slice("/files/".length).split("/").map(decodeURIComponent);
  } catch {
    return sendJson(res, 404, { error: "not_found" });
  }
  const [companyId, table, id, name] = parts;
  const company = companies.find((c) => c.id === companyId);
  const file = company?.documents[`${table}/${id}`]?.find((f) => f.name === name);
  if (!file) return sendJson(res, 404, { error: "not_found" });
  res.writeHead(200, { "Content-Type": `${file.mimeType}; charset=utf-8`, "Cache-Control": "no-store" });
  res.end(file.text);
}

// What the service has served, for the benchmark to count a command's requests and connections.
const counts = { requests: 0, connections: 0 };

async function route(req, res) {
  const path = new URL(req.url, origin).pathname;
  if (options.bench && path === "/debug/counts" && req.method === "GET") {
    sendJson(res, 200, counts);
    return "";
  }
  if (options.testControls && path === "/debug/end-tokens" && req.method === "POST") {
    signIns.endAccessTokens();
    sendJson(res, 200, { ended: true });
    return "access tokens ended";
  }
  counts.requests += 1;
  if (path === "/api/mcp") {
    if (req.method !== "POST") {
      // A stateless service has no stream to open with GET and no session to end with DELETE.
      sendJson(res, 405, { jsonrpc: "2.0", id: null, error: { code: -32000, message: "Method not allowed." } }, { Allow: "POST" });
      return "";
    }
    const auth = authenticate(req);
    if (!auth) {
      refuse(res);
      return "no valid bearer token";
    }
    return handleMcp(req, res, auth);
  }
  if (path === "/api/mcp/oauth/register" || path === "/api/mcp/oauth/token") {
    if (req.method !== "POST") return sendJson(res, 405, { error: "invalid_request", error_description: "Use POST." }, { Allow: "POST" });
    return handleOAuth(req, res, path);
  }
  if (path === "/connect/authorize") {
    if (req.method !== "GET" && req.method !== "POST") return sendHtml(res, 405, errorPage("Use GET or POST."));
    return handleAuthorize(req, res);
  }
  if (path.startsWith("/files/") && req.method === "GET") return handleFile(req, res, path, authenticate(req));
  if (path === "/" && req.method === "GET") {
    res.writeHead(200, { "Content-Type": "text/plain; charset=utf-8" });
    res.end(`Velnor demo service. Point velnor at it with: VELNOR_SERVER=${origin}\n`);
    return "";
  }
  sendJson(res, 404, { error: "not_found" });
  return "";
}

const httpServer = http.createServer((req, res) => {
  const started = shown(req.method + " " + (req.url ?? "").split("?")[0]);
  route(req, res)
    .then((note) => log(`${started} ${res.statusCode}${note ? " " + note : ""}`))
    .catch((error) => {
      if (error instanceof BodyError) {
        if (!res.headersSent) sendJson(res, error.status, { error: "invalid_request", error_description: error.message });
      } else {
        process.stderr.write(`[demo] ${started} failed: ${error?.stack ?? error}\n`);
        if (!res.headersSent) sendJson(res, 500, { error: "server_error" });
      }
    });
});

httpServer.on("connection", () => {
  counts.connections += 1;
});

httpServer.on("error", (error) => {
  process.stderr.write(`The demo service could not listen on ${options.host}:${options.port}: ${error.message}\n`);
  process.exit(1);
});

httpServer.listen(options.port, options.host, () => {
  const { port } = httpServer.address();
  const host = options.host.includes(":") ? `[${options.host}]` : options.host;
  origin = `http://${host}:${port}`;
  process.stdout.write(
    `Velnor demo service, listening on:\n${origin}\n` +
      `Demo key: ${options.key}\n` +
      `Access tokens of its sign in live ${options.tokenLifetime} seconds.\n` +
      `Try: VELNOR_SERVER=${origin} VELNOR_KEY=<the demo key> velnor tools\n`,
  );
});

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    httpServer.close();
    httpServer.closeAllConnections();
    process.exit(0);
  });
}
