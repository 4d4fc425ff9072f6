#!/usr/bin/env node
// Stands in for the browser in the sign-in tests: opens the address it is given and follows the
// redirects, as a person's browser does when the service sends it straight back (the demo
// service's --auto-sign-in). velnor runs it through BROWSER with the address as its argument.
const address = process.argv[process.argv.length - 1];
try {
  await fetch(address, { redirect: "follow" });
} catch (error) {
  process.stderr.write(`press_sign_in: ${error.message}\n`);
  process.exit(1);
}
