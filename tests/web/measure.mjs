// The time of one 1920 x 1080 random-dot stereogram made by the page's engine in
// headless Chromium: the same call and the same depth picture as
// bench/web_make_native.cpp. Prints the median of 21 runs.
//
//   node measure.mjs DIST
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const dist = path.resolve(process.argv[2]);
const server = http.createServer((req, res) => {
  const file = path.join(dist, new URL(req.url, 'http://127.0.0.1').pathname);
  if (!file.startsWith(dist) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': file.endsWith('.html') ? 'text/html' : 'text/javascript' });
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  const result = await page.evaluate(async () => {
    const engine = await createAlzEngine();
    const width = 1920, height = 1080;
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const dx = x - 960, dy = y - 540;
        const grey = ((dx * dx + dy * dy) >> 8) & 255;
        const i = (y * width + x) * 4;
        rgba[i] = rgba[i + 1] = rgba[i + 2] = grey;
        rgba[i + 3] = 255;
      }
    }
    const at = engine._malloc(rgba.length);
    engine.HEAPU8.set(rgba, at);
    const times = [];
    let check = 0;
    for (let run = 0; run < 21; ++run) {
      const start = performance.now();
      if (!engine._alz_make(0, at, rgba.length, width, height, -1, 0, 0, 0, 0, 125, 25, 0, 1, 0, 0, 0)) {
        throw new Error(engine.UTF8ToString(engine._alz_message()));
      }
      times.push(performance.now() - start);
    }
    const out = engine._alz_rgba();
    for (let i = 0; i < width * height; i += 997) check += engine.HEAPU8[out + 4 * i];
    times.sort((a, b) => a - b);
    return { median: times[10], check };
  });
  console.log(`page median ${result.median.toFixed(2)} ms (21 runs, RGBA checksum ${result.check})`);
} finally {
  await browser.close();
  server.close();
}
