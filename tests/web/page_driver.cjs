// Drives the game's page in headless Chromium for tests/web/test_page.py: one JSON command a
// line on standard input, one JSON answer a line on standard output.
//   {"context": OPTIONS}           a fresh browser context of Playwright's options (viewport,
//                                  deviceScaleFactor, isMobile, hasTouch) with a new page
//   {"open": URL}                  loads the page, clicks its "Click or tap to play" and answers
//                                  once the game has ticked
//   {"open": URL, "start": false}  loads the page and answers once the game waits for a player
//   {"open": URL, "game": false}   loads a page that is not the game
//   {"init": SOURCE}               a script the page runs before its own, at every load
//   {"shot": PATH}                 the canvas as it shows, a PNG at PATH, in device pixels
//   {"shot": PATH, "page": true}   the whole view
//   {"key": NAME}                  a key press (Playwright's names: "ArrowUp", "KeyW", ...)
//   {"click": [X, Y]}              a click at that place of the view, in CSS pixels
//   {"click_on": SELECTOR}         a click on the element
//   {"download": SELECTOR, "path": PATH}
//                                  a click on the element, and the file it downloads at PATH
//   {"wait": EXPRESSION}           answers once the expression is true in the page
//   {"touch": TYPE, "points": [[X, Y, ID], ...]}
//                                  the browser's own touch event (touchStart, touchMove with
//                                  every point still down, touchEnd), through its DevTools
//   {"size": [WIDTH, HEIGHT]}      the view resized, as a window or a phone turned
//   {"errors": true}               the console's errors, the page's uncaught exceptions and
//                                  the answers of 400 and above since the last such command
//   {"tick_times": SECONDS}        the page's clock (ms) at each tick over that long
//   {"eval": EXPRESSION}           the value of an expression in the page
// Chromium is VANDREL_CHROMIUM, or chromium on PATH; Playwright passes --no-sandbox itself. The
// driver's own arguments go to Chromium after its usual ones.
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
           "--disable-component-update", "--disable-sync", "--disable-quic",
           ...process.argv.slice(2)],
  });
  const inits = [];
  let errors = [];
  const watch = (page) => {
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    page.on("response", (response) => {
      if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`);
    });
    return page;
  };
  let context = await browser.newContext();
  let page = watch(await context.newPage());
  let devtools = null;
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = JSON.parse(line);
    let answer = {};
    try {
      if ("context" in command) {
        await context.close();
        context = await browser.newContext(command.context);
        page = watch(await context.newPage());
        devtools = null;
        for (const content of inits) {
          await page.addInitScript({ content });
        }
      } else if ("init" in command) {
        inits.push(command.init);
        await page.addInitScript({ content: command.init });
      } else if ("open" in command) {
        await page.goto(command.open);
        if (command.game !== false) {
          await page.waitForFunction(() => window.Module && window.Module.waiting &&
                                           !document.getElementById("veil").hidden, null,
                                     { timeout: DeadlineMs });
        }
        if (command.game !== false && command.start !== false) {
          await page.click("#veil");
          await page.waitForFunction(() => (window.Module.ticks || 0) > 0, null,
                                     { timeout: DeadlineMs });
        }
      } else if ("shot" in command) {
        const shooter = command.page ? page : page.locator("#canvas");
        await shooter.screenshot({ path: command.shot });
      } else if ("click" in command) {
        await page.mouse.click(...command.click);
      } else if ("click_on" in command) {
        await page.click(command.click_on);
      } else if ("download" in command) {
        const [download] = await Promise.all([page.waitForEvent("download"),
                                              page.click(command.download)]);
        await download.saveAs(command.path);
      } else if ("wait" in command) {
        await page.waitForFunction(command.wait, null, { timeout: DeadlineMs });
      } else if ("touch" in command) {
        devtools = devtools || await context.newCDPSession(page);
        await devtools.send("Input.dispatchTouchEvent", {
          type: command.touch,
          touchPoints: command.points.map(([x, y, id]) => ({ x, y, id })),
        });
      } else if ("size" in command) {
        const [width, height] = command.size;
        await page.setViewportSize({ width, height });
      } else if ("errors" in command) {
        answer.errors = errors;
        errors = [];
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
