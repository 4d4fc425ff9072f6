#!/usr/bin/env node
// Plays the person at a real browser for the sign-in tests: headless Chromium opens the address
// velnor gives it, presses "Sign in" on the service's authorize page, follows the service back to
// velnor's loopback listener and prints the page the listener answered with.
// velnor runs it through BROWSER with the address as its last argument.
import { chromium } from "playwright-core";

const address = process.argv[process.argv.length - 1];
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // Nothing but the loopback services of the test is ever reached.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
  ],
});
try {
  const page = await browser.newPage();
  await page.goto(address);
  await Promise.all([
    page.waitForURL(/^http:\/\/127\.0\.0\.1:\d+\/callback\?/),
    page.click('button[value="allow"]'),
  ]);
  process.stdout.write(await page.content());
} catch (error) {
  process.stderr.write(`sign_in_with_chromium: ${error.message}\n`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
