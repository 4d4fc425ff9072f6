// The command line of the demo service.

import { randomBytes } from "node:crypto";
import { isIP } from "node:net";

export const USAGE = `Usage: node demo/server.js [options]

Starts the demo Velnor service on a loopback address. It prints the address it listens on
on a line of its own, then the demo key.

Options:
  --host <address>       Loopback address to listen on (default 127.0.0.1; only 127.x.x.x or ::1).
  --port <number>        Port to listen on (default 0: the system picks a free one).
  --key <text>           The demo key that authorises requests (default: VELNOR_DEMO_KEY, or a
                         new random key printed at start).
  --token-lifetime <s>   Seconds an access token from the service's sign in lives (default 3600).
                         Make it short to see velnor renew its sign in.
  --auto-sign-in         Answer the authorize address with the redirect at once, as if Sign in
                         were pressed (for tests that drive a headless browser).
  --quiet                Do not log each request on standard error.
  --bench                For bench/run.sh: add the tool export_ledger (an answer of about 10 MB)
                         and answer GET /debug/counts with the requests and connections served.
  --test-controls        For velnor's tests: answer POST /debug/end-tokens by ending every access
                         token issued so far, so that a test need not wait for one to run out.
  --help                 Print this text.`;

export function isLoopbackHost(host) {
  if (isIP(host) === 4) return host.split(".")[0] === "127";
  return host === "::1";
}

function wholeNumber(name, text, min, max) {
  if (!/^[0-9]+$/.test(text ?? "")) throw new Error(`${name} takes a whole number.`);
  const value = Number(text);
  if (value < min || value > max) throw new Error(`${name} must be from ${min} to ${max}.`);
  return value;
}

// Gives the options or throws an Error whose message is meant for the person.
export function parseOptions(argv, env) {
  const options = {
    host: "127.0.0.1",
    port: 0,
    key: env.VELNOR_DEMO_KEY || null,
    tokenLifetime: 3600,
    quiet: false,
    autoSignIn: false,
    bench: false,
    testControls: false,
    help: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const word = argv[i];
    const eq = word.indexOf("=");
    const name = word.startsWith("--") && eq > 0 ? word.slice(0, eq) : word;
    const inline = word.startsWith("--") && eq > 0 ? word.slice(eq + 1) : undefined;
    const value = () => {
      if (inline !== undefined) return inline;
      if (i + 1 >= argv.length) throw new Error(`${name} needs a value after it.`);
      return argv[++i];
    };
    switch (name) {
      case "--host":
        options.host = value();
        break;
      case "--port":
        options.port = wholeNumber("--port", value(), 0, 65535);
        break;
      case "--key":
        options.key = value();
        break;
      case "--token-lifetime":
        options.tokenLifetime = wholeNumber("--token-lifetime", value(), 1, 31536000);
        break;
      case "--auto-sign-in":
        options.autoSignIn = true;
        break;
      case "--quiet":
        options.quiet = true;
        break;
      case "--bench":
        options.bench = true;
        break;
      case "--test-controls":
        options.testControls = true;
        break;
      case "--help":
      case "-h":
        options.help = true;
        break;
      default:
        throw new Error(`Unknown option ${word}. See: node demo/server.js --help`);
    }
  }
  if (!isLoopbackHost(options.host)) {
    throw new Error(`--host must be a loopback address (127.0.0.1 or ::1), not ${options.host}.`);
  }
  if (options.key !== null && (options.key.trim() !== options.key || options.key === "" || /[^\x21-\x7e]/.test(options.key))) {
    throw new Error("The demo key must be printable ASCII without spaces.");
  }
  options.key ??= "demo-" + randomBytes(18).toString("base64url");
  return options;
}
