// page.js - the board's page: an 80x24 terminal (xterm.js) on the board's WebSocket.
//
// Connects on load to /ws of the page's own address. Binary messages are the board's screen
// (UTF-8 text and ANSI colours), written to the terminal, which only draws them: no link
// detection, and every operating system command a message could carry (titles, colours,
// hyperlinks, the clipboard) is swallowed. Text messages are the board's own word to this
// script: "download /download/TOKEN/NAME", a one-time link the page opens; "upload
// /upload/TOKEN BYTES", the board asks for a file of at most BYTES, which the upload box above
// the terminal sends there (Cancel sends Esc, which gives up); "upload-end", the box goes.
// What the keyboard gives the terminal goes to the board as typed, in pieces of at most
// kMostPiece characters. When the connection ends the page says so and offers to call again.
// The terminal keeps 80 columns and 24 rows; a narrow window gets a smaller font.
(function () {
  "use strict";

  const kColumns = 80;
  const kRows = 24;
  const kMostPiece = 1024;
  const kBlinkMs = 400;
  const kFontFamily = "PxIBMVGA8, monospace";
  const kFontName = "PxIBMVGA8";
  const kMostFontSize = 32;
  const kLeastFontSize = 6;
  const kDownload = /^download (\/download\/[A-Za-z0-9_-]{32}\/[A-Za-z0-9._-]{1,128})$/;
  const kUpload = /^upload (\/upload\/[A-Za-z0-9_-]{32}) ([0-9]{1,12})$/;
  const kUploadEnd = "upload-end";
  const kMostName = 128;
  // Operating system commands a terminal would act on; each is taken here and does nothing.
  const kSwallowedOsc = [0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 46,
                         50, 51, 52, 104, 105, 106, 110, 111, 112, 113, 114, 115, 116, 117,
                         118, 119, 133, 633, 777, 1337];

  // The PC's 16 colours, in ANSI order (red before blue).
  const kTheme = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
    cursorAccent: "#000000", selectionBackground: "#5555ff80",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55",
    brightYellow: "#ffff55", brightBlue: "#5555ff", brightMagenta: "#ff55ff",
    brightCyan: "#55ffff", brightWhite: "#ffffff",
  };
  const kPalette = [kTheme.black, kTheme.red, kTheme.green, kTheme.yellow, kTheme.blue,
                    kTheme.magenta, kTheme.cyan, kTheme.white, kTheme.brightBlack,
                    kTheme.brightRed, kTheme.brightGreen, kTheme.brightYellow,
                    kTheme.brightBlue, kTheme.brightMagenta, kTheme.brightCyan,
                    kTheme.brightWhite];

  const page = {
    term: null,
    socket: null,
    blinkShown: true,
    blinkHidden: [],  // the decorations that hide blinking text in the blink's off phase
    upload: null,     // what the board asked for: { path, limit }
  };

  function status(text) {
    document.getElementById("status").textContent = text;
  }

  // The largest font size that keeps 80 x 24 cells inside the window (a cell of the PC font
  // is half as wide as it is high).
  function fontSize() {
    const width = (document.documentElement.clientWidth - 16) / kColumns * 2;
    const height = (document.documentElement.clientHeight - 80) / kRows;
    return Math.max(kLeastFontSize, Math.min(kMostFontSize, Math.floor(Math.min(width, height))));
  }

  // The colour a blinking cell's text takes in the off phase: its own background.
  function backgroundOf(cell) {
    if (cell.isBgPalette()) return kPalette[cell.getBgColor() & 15];
    if (cell.isBgRGB()) {
      return "#" + cell.getBgColor().toString(16).padStart(6, "0");
    }
    return kTheme.background;
  }

  function showBlinking() {
    for (const decoration of page.blinkHidden) decoration.dispose();
    page.blinkHidden = [];
  }

  // Hides the text of every run of blinking cells on the screen for the off phase.
  function hideBlinking() {
    const term = page.term;
    const buffer = term.buffer.active;
    if (buffer.type !== "normal") return;
    const cell = buffer.getNullCell();
    for (let y = 0; y < term.rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      let start = -1;
      let colour = "";
      for (let x = 0; x <= term.cols; x++) {
        const blinking = x < term.cols && line.getCell(x, cell) && cell.isBlink() !== 0;
        const here = blinking ? backgroundOf(cell) : "";
        if (start >= 0 && here !== colour) {
          hideRun(y - buffer.cursorY + (buffer.viewportY - buffer.baseY), start, x - start,
                  colour);
          start = -1;
        }
        if (blinking && start < 0) {
          start = x;
          colour = here;
        }
      }
    }
  }

  function hideRun(offset, x, width, colour) {
    const marker = page.term.registerMarker(offset);
    if (!marker) return;
    const decoration = page.term.registerDecoration({
      marker: marker, x: x, width: width, foregroundColor: colour, layer: "top",
    });
    if (decoration) {
      decoration.onDispose(() => marker.dispose());
      page.blinkHidden.push(decoration);
    } else {
      marker.dispose();
    }
  }

  function blink() {
    page.blinkShown = !page.blinkShown;
    showBlinking();
    if (!page.blinkShown) hideBlinking();
  }

  function openDownload(path) {
    const link = document.createElement("a");
    link.href = path;
    link.download = path.substring(path.lastIndexOf("/") + 1);
    link.rel = "noopener";
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  function uploadStatus(text) {
    document.getElementById("upload-status").textContent = text;
  }

  function showUpload(path, limit) {
    page.upload = { path: path, limit: limit };
    const input = document.getElementById("upload-file");
    input.value = "";
    uploadStatus("at most " + limit + " bytes");
    document.getElementById("upload").hidden = false;
    input.focus();
  }

  function hideUpload() {
    page.upload = null;
    document.getElementById("upload").hidden = true;
    if (page.term) page.term.focus();
  }

  // The name the file goes by: letters, digits, ".", "-" and "_" (the board takes no other).
  function uploadName(name) {
    const clean = name.replace(/[^A-Za-z0-9._-]/g, "_").substring(0, kMostName);
    return clean && clean[0] !== "." ? clean : "upload";
  }

  async function sendUpload() {
    const upload = page.upload;
    const file = document.getElementById("upload-file").files[0];
    if (!upload) return;
    if (!file) {
      uploadStatus("Choose a file first.");
      return;
    }
    if (file.size > upload.limit) {
      uploadStatus("The file is larger than the " + upload.limit + " bytes the board takes.");
      return;
    }
    uploadStatus("Sending ...");
    try {
      const response = await fetch(upload.path + "/" + uploadName(file.name), {
        method: "POST",
        body: file,
        headers: { "Content-Type": "application/octet-stream" },
      });
      uploadStatus(response.ok ? "Sent." : (await response.text()).trim());
    } catch (error) {
      uploadStatus("The file could not be sent.");
    }
  }

  function cancelUpload() {
    hideUpload();
    send("\x1b");
  }

  function onMessage(event) {
    if (typeof event.data === "string") {
      const download = kDownload.exec(event.data);
      if (download) openDownload(download[1]);
      const upload = kUpload.exec(event.data);
      if (upload) showUpload(upload[1], Number(upload[2]));
      if (event.data === kUploadEnd) hideUpload();
      return;
    }
    page.term.write(new Uint8Array(event.data));
  }

  function send(data) {
    const socket = page.socket;
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    for (let at = 0; at < data.length; at += kMostPiece) {
      socket.send(data.substring(at, at + kMostPiece));
    }
  }

  function lost() {
    page.socket = null;
    hideUpload();
    status("");
    document.getElementById("lost").hidden = false;
    document.getElementById("call-again").focus();
  }

  function connect() {
    document.getElementById("lost").hidden = true;
    status("Calling the board ...");
    page.term.reset();
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    const socket = new WebSocket(scheme + location.host + "/ws");
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      status("Connected.");
      page.term.focus();
    };
    socket.onmessage = onMessage;
    socket.onclose = lost;
    page.socket = socket;
  }

  function start() {
    const term = new Terminal({
      cols: kColumns,
      rows: kRows,
      scrollback: 0,
      fontFamily: kFontFamily,
      fontSize: fontSize(),
      lineHeight: 1,
      letterSpacing: 0,
      fontWeight: "normal",
      fontWeightBold: "normal",
      drawBoldTextInBrightColors: true,
      minimumContrastRatio: 1,
      cursorBlink: true,
      cursorStyle: "underline",
      customGlyphs: true,
      theme: kTheme,
    });
    for (const code of kSwallowedOsc) term.parser.registerOscHandler(code, () => true);
    term.open(document.getElementById("terminal"));
    term.onData(send);
    term.onWriteParsed(() => {
      if (!page.blinkShown) {
        showBlinking();
        hideBlinking();
      }
    });
    page.term = term;
    window.pexPage = { term: term };  // for the page's browser tests
    setInterval(blink, kBlinkMs);
    window.addEventListener("resize", () => {
      term.options.fontSize = fontSize();
    });
    document.getElementById("call-again").addEventListener("click", connect);
    document.getElementById("upload-send").addEventListener("click", sendUpload);
    document.getElementById("upload-cancel").addEventListener("click", cancelUpload);
    connect();
  }

  // The terminal measures its cells when it opens: the font must be there first.
  document.fonts.load("16px " + kFontName).then(start, start);
})();
