// browser_test.mjs - the board's page in a real browser: Debian's chromium, driven headless by
// Playwright (playwright-core from the page's npm packages; it never downloads a browser).
//
// On a new demo system served by `pexhost serve --web 127.0.0.1:0`: the page loads and a caller
// logs in, opens the lister through the area index, reads a message (the terminal's rows read
// from xterm.js's buffer), tags it and downloads the tagged messages through the one-time link
// the page opens; offline mail: a packet fetched through the page (the caller's lastread moved
// once it has it whole) and a reply packet sent through the page's upload box (and one given
// up with its Cancel); a second browser gets another node; closing its tab ends the call and
// frees the node (on a system whose calls end when their line drops). On a second system,
// whose calls wait for their callers, a caller writing a reply over telnet loses his line (the
// test closes the socket), logs in again from the browser, takes his call up, finishes the
// reply and saves it: one message, threaded, nothing lost. Every wait is for a state (a text on
// the terminal, a line in the server's log), never a fixed time. The screen of the list is
// saved as a picture (PEX_SHOT) for the README.
//
// Environment (CMake sets it): PEX_PEXHOST, PEX_CHROMIUM, PEX_NPM_DIR, PEX_SHOT.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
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
const keeping = path.join(base, "keeping");  // its calls wait for their callers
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

// The server of `root`, its ports (the web door's, the telnet door's when `telnet`) and its log
// (standard error).
async function startServer(root = system, telnet = false) {
  const doors = telnet ? ["--listen", "127.0.0.1:0", "--web", "127.0.0.1:0"]
                       : ["--web", "127.0.0.1:0"];
  const child = spawn(process.env.PEX_PEXHOST,
                      ["serve", "--system", root, ...doors, "--nodes", "4"]);
  const server = { child, out: "", log: "", port: 0, telnetPort: 0 };
  child.stdout.on("data", (data) => { server.out += data; });
  child.stderr.on("data", (data) => { server.log += data; });
  await until(() => /web page on http:\/\/127\.0\.0\.1:(\d+)\//.exec(server.out),
              () => `the server's address: ${server.out}${server.log}`).then((found) => {
    server.port = Number(found[1]);
  });
  if (telnet) {
    server.telnetPort = Number(/listening on 127\.0\.0\.1:(\d+)/.exec(server.out)[1]);
  }
  return server;
}

// A telnet caller whose client answers none of the board's offers (the board goes on after its
// wait for them); what he is shown is the data without the protocol and the escape sequences.
function telnetCaller(port) {
  const caller = { socket: net.connect(port, "127.0.0.1"), shown: "", found: 0 };
  let pending = Buffer.alloc(0);
  caller.socket.on("data", (bytes) => {
    pending = Buffer.concat([pending, bytes]);
    const data = [];
    let at = 0;
    for (; at < pending.length; at++) {
      if (pending[at] !== 0xff) {
        data.push(pending[at]);
        continue;
      }
      if (at + 1 >= pending.length) break;
      const command = pending[at + 1];
      if (command === 0xff) {
        data.push(0xff);
        at++;
      } else if (command >= 0xfb && command <= 0xfe) {
        if (at + 2 >= pending.length) break;
        at += 2;
      } else if (command === 0xfa) {
        const end = pending.indexOf(Buffer.from([0xff, 0xf0]), at);
        if (end < 0) break;
        at = end + 1;
      } else {
        at++;
      }
    }
    pending = pending.subarray(at);
    caller.shown += Buffer.from(data).toString("utf8").replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "");
  });
  return caller;
}

// Waits until the telnet caller is shown `text` after what the last wait found.
async function waitForTelnet(caller, text) {
  const at = await until(() => {
    const found = caller.shown.indexOf(text, caller.found);
    return found >= 0 ? found + 1 : 0;
  }, () => `"${text}" on the telnet caller's screen:\n${caller.shown.slice(-2000)}`);
  caller.found = at - 1 + text.length;
}

async function waitForLog(server, pattern) {
  return until(() => pattern.exec(server.log), () => `${pattern} in the log:\n${server.log}`);
}

// The same in the system log of `root`, where the calls write.
async function waitForSystemLog(root, pattern) {
  const log = () => readFileSync(path.join(root, "pexhost.log"), "utf8");
  return until(() => pattern.exec(log()), () => `${pattern} in the system log:\n${log()}`);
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

for (const root of [system, keeping]) {
  pexhost(["init", root]);
  for (const caller of [kCaller, kSecond]) {
    pexhost(["user", "passwd", "--system", root, "--password-stdin", caller.name],
            `${caller.password}\n`);
  }
}
// On the first system a closed tab ends its call at once.
const description = path.join(system, "system.ini");
writeFileSync(description, readFileSync(description, "utf8")
  .replace(/^resume_minutes = \d+$/m, "resume_minutes = 0"));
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
  await test("a reply cut off over telnet is taken up from the browser, saved once", async () => {
    const board = await startServer(keeping, true);
    try {
      const listing = () => spawnSync(process.env.PEX_PEXHOST,
        ["messages", "--system", keeping, "1"], { encoding: "utf8" }).stdout.trim().split("\n");
      const before = listing().length;
      const telnet = telnetCaller(board.telnetPort);
      const steps = [["", "Your name"], [`${kCaller.name}\r`, "Password:"],
                     [`${kCaller.password}\r`, "Press Enter"], ["\r", "Your choice:"],
                     ["l", "Oldest messages first"], ["\r", "Saltmarsh Relay is open"],
                     ["\x1b[C", "Lost: ginger cat"], ["\x1b[B\x1b[B\r", "Re/Msg: 0 22"],
                     [" ", "Keep this subject?"], ["y", "Type the text"],
                     ["Has anyone looked in the boat sheds?\r",
                      "Has anyone looked in the boat sheds?"],
                     ["She likes war", "She likes war"]];
      for (const [keys, answer] of steps) {
        telnet.socket.write(keys);
        await waitForTelnet(telnet, answer);
      }
      telnet.socket.destroy();  // the cable is pulled
      await waitForSystemLog(keeping, /\[1\] The line was lost \(telnet 127\.0\.0\.1\)/);

      const { context, page: browser } = await newBrowser("taking-up");
      try {
        await logIn(browser, board, kCaller);
        await waitForScreen(browser, "Take it up where it was?");
        await browser.keyboard.press("y");
        await waitForScreen(browser, "She likes war");
        assert.match((await rows(browser)).join("\n"), /Has anyone looked in the boat sheds\?/);
        await browser.keyboard.type("m.");
        await browser.keyboard.press("Enter");
        await browser.keyboard.type("/s");
        await browser.keyboard.press("Enter");
        await waitForScreen(browser, "Save the message?");
        await browser.keyboard.press("y");
        await waitForScreen(browser, "Area: Saltmarsh General");
        await waitForSystemLog(keeping,
                               /\[1\] The call is taken up by the web door from 127\.0\.0\.1/);
        assert.deepEqual(browser.errors, []);
      } finally {
        await context.close();
      }
      assert.equal(listing().length, before + 1, "one message, not two");
      const newest = listing().at(-1);
      assert.match(newest, /Rupert Blakemore\s+Priya Lindqvist\s+Lost: ginger cat/);
      const number = newest.trim().split(/\s+/)[0];
      // The reply as its addressee reads it: threaded to message 22, every line there.
      const keys = path.join(base, "newest.keys");
      const screen = path.join(base, "newest.screen");
      writeFileSync(keys, 'remote down "\\r" "\\r" snap\n');
      // On node 4: node 1 holds his call again, which closing the browser cut off once more.
      pexhost(["run", "--system", keeping, "--node", "4", "--user", "Priya Lindqvist",
               "--remote", "--keys", keys, "--screen", screen, "pellix"]);
      const read = readFileSync(screen, "utf8");
      assert.match(read, /From: Rupert Blakemore/);
      assert.match(read, new RegExp(`Re/Msg: 22 ${number}`));
      assert.match(read, /Has anyone looked in the boat sheds\?\n\s*She likes warm\./);
      assert.equal(existsSync(path.join(keeping, "unsaved")), false, "nothing left unsaved");
    } finally {
      board.child.kill("SIGTERM");
    }
  });
} finally {
  await first.context.close();
  await second.context.close();
  server.child.kill("SIGTERM");
  rmSync(base, { recursive: true, force: true });
}

console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
