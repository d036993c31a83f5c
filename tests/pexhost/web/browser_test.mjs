// browser_test.mjs - the board's page in a real browser: Debian's chromium, driven headless by
// Playwright (playwright-core from the page's npm packages; it never downloads a browser).
//
// On a new demo system served by `pexhost serve --web 127.0.0.1:0`: the page loads and a caller
// logs in, opens the lister through the area index, reads a message (the terminal's rows read
// from xterm.js's buffer), tags it and downloads the tagged messages through the one-time link
// the page opens; offline mail: a packet fetched through the page (the caller's lastread moved
// once it has it whole) and a reply packet sent through the page's upload box (and one given
// up with its Cancel); a second browser gets another node; closing its tab ends the call and
// frees the node. Every wait is for a state (a text on the terminal, a line in the server's log),
// never a fixed time. The screen of the list is saved as a picture (PEX_SHOT) for the README.
//
// Environment (CMake sets it): PEX_PEXHOST, PEX_CHROMIUM, PEX_NPM_DIR, PEX_SHOT.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";

const require = createRequire(path.join(process.env.PEX_NPM_DIR, "package.json"));
const { chromium } = require("playwright-core");

const kLimitMs = 30000;
const kCaller = { name: "Rupert Blakemore", password: "gull-wing 4" };
const kSecond = { name: "Ines Calloway", password: "low-tide 9" };
const kChromiumFlags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync"];

const base = mkdtempSync(path.join(tmpdir(), "pex-browser-"));
const system = path.join(base, "system");
const results = { passed: 0, failed: 0 };

function pexhost(args, input) {
  const run = spawnSync(process.env.PEX_PEXHOST, args, { input, encoding: "utf8" });
  assert.equal(run.status, 0, `pexhost ${args.join(" ")}: ${run.stdout}${run.stderr}`);
}

// Waits until check() gives a true value; fails with what() after the limit.
async function until(check, what, limitMs = kLimitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${await what()}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The server, its port and its log (standard error).
async function startServer() {
  const child = spawn(process.env.PEX_PEXHOST,
                      ["serve", "--system", system, "--web", "127.0.0.1:0", "--nodes", "4"]);
  const server = { child, out: "", log: "", port: 0 };
  child.stdout.on("data", (data) => { server.out += data; });
  child.stderr.on("data", (data) => { server.log += data; });
  await until(() => /web page on http:\/\/127\.0\.0\.1:(\d+)\//.exec(server.out),
              () => `the server's address: ${server.out}${server.log}`).then((found) => {
    server.port = Number(found[1]);
  });
  return server;
}

async function waitForLog(server, pattern) {
  return until(() => pattern.exec(server.log), () => `${pattern} in the log:\n${server.log}`);
}

// The terminal's 24 rows, as xterm.js holds them.
async function rows(page) {
  return page.evaluate(() => {
    const buffer = window.pexPage.term.buffer.active;
    const text = [];
    for (let y = 0; y < 24; y++) text.push(buffer.getLine(y).translateToString(true));
    return text;
  });
}

async function waitForScreen(page, text) {
  return until(async () => (await rows(page)).join("\n").includes(text),
               async () => `"${text}" on the screen:\n${(await rows(page)).join("\n")}`);
}

async function newBrowser(name) {
  const context = await chromium.launchPersistentContext(path.join(base, `profile-${name}`), {
    executablePath: process.env.PEX_CHROMIUM,
    headless: true,
    args: kChromiumFlags,
    acceptDownloads: true,
    viewport: { width: 1000, height: 700 },
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") page.errors.push(message.text());
  });
  return { context, page };
}

async function logIn(page, server, caller) {
  await page.goto(`http://127.0.0.1:${server.port}/`);
  await waitForScreen(page, "Your name");
  await page.keyboard.type(caller.name);
  await page.keyboard.press("Enter");
  await waitForScreen(page, "Password:");
  await page.keyboard.type(caller.password);
  await page.keyboard.press("Enter");
}

// A reply packet written from the format: SALTMRSH.MSG (the board's block, a header answering
// message 1 of conference 1, its text with the full subject in the extended format's line),
// zipped by Debian's zip; its path.
function replyPacket() {
  const field = (text, width) => Buffer.from(text.padEnd(width, " ").slice(0, width), "latin1");
  const lines = ["Subject: Re: Saltmarsh Relay is open", "", "Sent from the web page."];
  const text = Buffer.concat(lines.map((line) => Buffer.concat([field(line, line.length),
                                                                Buffer.from([0xe3])])));
  const body = Buffer.concat([text, Buffer.alloc(128 - (text.length % 128), " ")]);
  const header = Buffer.concat([
    field(" ", 1), field("1", 7), field("11-20-24", 8), field("10:30", 5),
    field("Hollis Pemberton", 25), field("RUPERT BLAKEMORE", 25),
    field("Re: Saltmarsh Relay is open", 25), field("", 12), field("1", 8),
    field(String(1 + body.length / 128), 6), Buffer.from([0xe1, 1, 0, 0, 0]), field(" ", 1),
  ]);
  const dir = path.join(base, "replies");
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "SALTMRSH.MSG"), Buffer.concat([field("SALTMRSH", 128), header, body]));
  const zipped = spawnSync("zip", ["-q", "-X", "SALTMRSH.REP", "SALTMRSH.MSG"], { cwd: dir });
  assert.equal(zipped.status, 0, "zip");
  return path.join(dir, "SALTMRSH.REP");
}

async function test(name, body) {
  try {
    await body();
    results.passed++;
    console.log(`ok - ${name}`);
  } catch (error) {
    results.failed++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}

pexhost(["init", system]);
for (const caller of [kCaller, kSecond]) {
  pexhost(["user", "passwd", "--system", system, "--password-stdin", caller.name],
          `${caller.password}\n`);
}
const server = await startServer();
const first = await newBrowser("first");
const second = await newBrowser("second");
const page = first.page;

try {
  await test("the page loads, a caller logs in and reads a message in the lister", async () => {
    await logIn(page, server, kCaller);
    await waitForScreen(page, "You have 14 new messages addressed to you");
    await page.keyboard.press("Enter");
    await waitForScreen(page, "Your choice:");
    await page.keyboard.press("a");
    await waitForScreen(page, "Page 1 of 1");
    const index = await rows(page);
    // 60 messages, 4 of them private between others: 56 new to this caller.
    assert.match(index[4], /■\s+1\s+Saltmarsh General\s+60\s+56\s+5\s+17 Nov 24/);
    await page.keyboard.press("Enter");
    await waitForScreen(page, "Which messages shall come first?");
    await page.keyboard.press("Enter");
    await waitForScreen(page, "Area: Saltmarsh General");
    const list = await rows(page);
    assert.match(list[2], /^Msg\s+From\s+To\s+Subject\s+Date/);
    assert.match(list[4], /^1\s+Hollis Pemberton\s+All\s+Saltmarsh Relay is open\s+21 Oct/);
    assert.match(list[7], /^4\s+Ines Calloway\s+Rupert Blakemore\s+Fog horn at the point/);
    await page.screenshot({ path: process.env.PEX_SHOT });
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitForScreen(page, "Subj: Fog horn at the point");
    const reader = await rows(page);
    assert.match(reader[0], /^ From: Ines Calloway/);
    assert.match(reader[1], /^\s+To: Rupert Blakemore/);
    assert.deepEqual(page.errors, []);
  });

  await test("a download arrives through the link the page opens", async () => {
    await page.keyboard.press("$");
    await waitForScreen(page, "Tagged.");
    await page.keyboard.press("q");
    await waitForScreen(page, "Area: Saltmarsh General");
    const [download] = await Promise.all([
      page.waitForEvent("download", { timeout: kLimitMs }),
      page.keyboard.press("l"),
    ]);
    assert.equal(download.suggestedFilename(), "TAGMAILS.TXT");
    const text = readFileSync(await download.path(), "latin1");
    assert.match(text, /Fog horn at the point/);
    await waitForScreen(page, "(it works once, for a few minutes):");
    const link = (await rows(page)).find((row) => row.includes("/download/")).trim();
    const again = await page.evaluate(async (url) => (await fetch(url)).status, link);
    assert.equal(again, 404, "the link works once");
    await page.keyboard.press("Enter");
  });

  await test("offline mail: the packet comes through the page, the reply packet goes up through its upload box", async () => {
    await waitForScreen(page, "Area: Saltmarsh General");
    const errorsBefore = page.errors.length;  // the used link's 404 is the test before's
    await page.keyboard.press("@");
    await waitForScreen(page, "new messages wait there.");
    const [packet] = await Promise.all([
      page.waitForEvent("download", { timeout: kLimitMs }),
      page.keyboard.press("d"),
    ]);
    assert.equal(packet.suggestedFilename(), "SALTMRSH.QWK");
    assert.equal(readFileSync(await packet.path()).subarray(0, 2).toString("latin1"), "PK");
    // The board moves the caller's lastread once his browser has fetched the packet whole.
    await waitForScreen(page, "Your new mail now counts as read");
    await page.keyboard.press("Enter");
    await waitForScreen(page, "0 new messages wait there.");

    // The page's Cancel gives up; then a reply packet the test writes by the format is sent.
    await page.keyboard.press("u");
    await until(() => page.isVisible("#upload"), () => "the upload box");
    await page.click("#upload-cancel");
    await waitForScreen(page, "Nothing was sent.");
    assert.equal(await page.isVisible("#upload"), false);
    await page.keyboard.press("Enter");
    await waitForScreen(page, "D  Download a packet");
    await page.keyboard.press("u");
    await until(() => page.isVisible("#upload"), () => "the upload box");
    await page.setInputFiles("#upload-file", replyPacket());
    await page.click("#upload-send");
    await waitForScreen(page, "1 reply posted: 1 in Saltmarsh General.");
    await until(async () => !(await page.isVisible("#upload")), () => "the box put away");
    const listed = spawnSync(process.env.PEX_PEXHOST, ["messages", "--system", system, "1"],
                             { encoding: "utf8" }).stdout;
    assert.match(listed, /Rupert Blakemore\s+Hollis Pemberton\s+Re: Saltmarsh Relay is open/);
    await page.keyboard.press("Enter");
    await page.keyboard.press("q");
    await waitForScreen(page, "Area: Saltmarsh General");
    assert.deepEqual(page.errors.slice(errorsBefore), []);
  });

  await test("a second browser gets another node; closing its tab frees the node", async () => {
    const nodeOf = (pid) => {
      const log = readFileSync(path.join(system, "pexhost.log"), "utf8");
      const line = new RegExp(`\\[(\\d+)\\] Call from 127\\.0\\.0\\.1 \\(process ${pid}\\)`);
      const found = line.exec(log);
      return found ? Number(found[1]) : 0;
    };
    const callLine = /Call from 127\.0\.0\.1 \(process (\d+), web page\)/g;
    const calls = () => [...server.log.matchAll(callLine)].map((found) => found[1]);
    await until(() => calls().length === 1, () => `the first call in the log:\n${server.log}`);
    assert.equal(nodeOf(calls()[0]), 1);
    await logIn(second.page, server, kSecond);
    await waitForScreen(second.page, "Press Enter to continue");
    await until(() => calls().length === 2, () => `the second call in the log:\n${server.log}`);
    assert.equal(nodeOf(calls()[1]), 2, "the second browser's node");
    await second.page.close();
    await waitForLog(server, new RegExp(`ended \\(process ${calls()[1]}\\)`));
    const third = await second.context.newPage();
    await logIn(third, server, kSecond);
    await waitForScreen(third, "Press Enter to continue");
    await until(() => calls().length === 3, () => `the third call in the log:\n${server.log}`);
    assert.equal(nodeOf(calls()[2]), 2, "the freed node takes the next caller, once logged in");
    await third.close();
  });

  await test("a narrow window keeps 80 columns with a smaller font", async () => {
    const wide = await page.evaluate(() => window.pexPage.term.options.fontSize);
    await page.setViewportSize({ width: 420, height: 500 });
    await until(() => page.evaluate((size) => window.pexPage.term.options.fontSize < size, wide),
                () => "a smaller font");
    const [columns, width] = await page.evaluate(() => [
      window.pexPage.term.cols,
      document.querySelector(".xterm-screen").getBoundingClientRect().width,
    ]);
    assert.equal(columns, 80);
    assert.ok(width <= 420, `the terminal is ${width} pixels wide`);
  });

  await test("the page says when the connection is lost and calls again", async () => {
    server.child.kill("SIGTERM");
    await until(() => page.isVisible("#lost"), () => "the lost connection's word");
    assert.match(await page.textContent("#lost-text"), /connection to the board is lost/);
    assert.equal(await page.isVisible("#call-again"), true);
  });
} finally {
  await first.context.close();
  await second.context.close();
  server.child.kill("SIGTERM");
  rmSync(base, { recursive: true, force: true });
}

console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
