// The page a browser sees at /connect/authorize: who is asking, where the browser goes back to,
// and a Sign in button. Every text that came from a request is escaped.

import { escapeHtml } from "./http_io.js";

const STYLE =
  "font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;display:flex;" +
  "align-items:center;justify-content:center;min-height:90vh";
const CARD = "background:#fff;border:1px solid #e2e8f0;border-radius:8px;padding:32px;max-width:460px";
const BUTTON = "font-size:16px;padding:8px 20px;border-radius:6px;border:1px solid #1d4ed8;cursor:pointer";

function page(title, inner) {
  return (
    `<!doctype html><html lang="en"><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<body style="${STYLE}"><main style="${CARD}"><h1 style="font-size:20px;margin:0 0 12px">` +
    `${escapeHtml(title)}</h1>${inner}</main></body></html>`
  );
}

// request: what SignInStore.checkAuthorize gave. user: the demo user's name.
export function authorizePage(request, user) {
  const hidden = {
    response_type: "code",
    client_id: request.clientId,
    redirect_uri: request.redirectUri,
    code_challenge: request.challenge,
    code_challenge_method: "S256",
    state: request.state,
    resource: request.resource,
    scope: request.scope === "full" ? "full" : null,
  };
  const fields = Object.entries(hidden)
    .filter(([, value]) => value !== null && value !== undefined)
    .map(([name, value]) => `<input type="hidden" name="${escapeHtml(name)}" value="${escapeHtml(value)}">`)
    .join("");
  const access = request.scope === "full" ? "full control of" : "everyday work in";
  return page(
    "Sign in to Velnor (demo)",
    `<p style="margin:0 0 8px"><strong>${escapeHtml(request.clientName)}</strong> asks for ${access} ` +
      `your companies, as ${escapeHtml(user)}.</p>` +
      `<p style="margin:0 0 20px;color:#475569">Signing in sends you back to ` +
      `<code>${escapeHtml(request.redirectUri)}</code>.</p>` +
      `<form method="post" action="/connect/authorize">${fields}` +
      `<button type="submit" name="decision" value="allow" style="${BUTTON};background:#1d4ed8;color:#fff">Sign in</button> ` +
      `<button type="submit" name="decision" value="deny" style="${BUTTON};background:#fff;color:#1d4ed8">Cancel</button>` +
      `</form>`,
  );
}

export function errorPage(message) {
  return page("This sign in cannot go on", `<p style="margin:0;color:#475569">${escapeHtml(message)}</p>`);
}
