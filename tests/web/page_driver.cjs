// Drives the game's page in headless Chromium for tests/web/test_page.py: one JSON command a
// line on standard input, one JSON answer a line on standard output.
//   {"open": URL}                  loads the page, answers once the game has ticked
//   {"open": URL, "game": false}   loads a page that is not the game
//   {"init": SOURCE}               a script the page runs before its own, at every load
//   {"shot": PATH}                 the canvas as it shows, a PNG at PATH
//   {"key": NAME}                  a key press (Playwright's names: "ArrowUp", "KeyW", ...)
//   {"tick_times": SECONDS}        the page's clock (ms) at each tick over that long
//   {"eval": EXPRESSION}           the value of an expression in the page
// Chromium is VANDREL_CHROMIUM, or chromium on PATH; Playwright passes --no-sandbox itself.
"use strict";
const { chromium } = require("playwright-core");
const readline = require("node:readline");
const { execFileSync } = require("node:child_process");

const DeadlineMs = 30000;

async function main() {
  const executablePath = process.env.VANDREL_CHROMIUM ||
    execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const browser = await chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--disable-quic"],
  });
  const page = await browser.newPage();
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = JSON.parse(line);
    let answer = {};
    try {
      if ("init" in command) {
        await page.addInitScript({ content: command.init });
      } else if ("open" in command) {
        await page.goto(command.open);
        if (command.game !== false) {
          await page.waitForFunction(() => (window.Module.ticks || 0) > 0, null,
                                     { timeout: DeadlineMs });
        }
      } else if ("shot" in command) {
        await page.locator("#canvas").screenshot({ path: command.shot });
      } else if ("key" in command) {
        await page.keyboard.press(command.key);
      } else if ("tick_times" in command) {
        answer.times = await page.evaluate(async (seconds) => {
          const times = [];
          window.Module.onTick = () => times.push(performance.now());
          await new Promise((done) => setTimeout(done, seconds * 1000));
          window.Module.onTick = null;
          return times;
        }, command.tick_times);
      } else if ("eval" in command) {
        answer.value = await page.evaluate(command.eval);
      }
    } catch (error) {
      answer = { error: String(error) };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
  }
  await browser.close();
}

main().catch((error) => {
  process.stderr.write(String(error) + "\n");
  process.exit(1);
});
