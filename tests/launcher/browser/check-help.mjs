// Loads every help page of the built bundles in Debian's Chromium (headless, never a
// downloaded browser) and checks what a reader would meet: no request that failed, every
// image decoded with a size, every link inside the help leading to a file that exists
// (and to an element, for a #fragment), no console error or script error, and a screenshot
// that is not blank.
//
//   node check-help.mjs FOLDER...     every page of every help bundle (*.help) below each FOLDER
// Environment: QUILL_CHROMIUM, the browser (default /usr/bin/chromium).
// Exit status: 0 all pages good, 1 a page failed (each fault on its own line), 2 usage.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error('playwright-core is not installed: run ./quill setup (npm ci in tests/launcher/browser)');
  process.exit(1);
}

const folders = process.argv.slice(2);
if (folders.length === 0) {
  console.error('usage: node check-help.mjs FOLDER...');
  process.exit(2);
}

function pagesBelow(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...pagesBelow(full));
    else if (entry.name.endsWith('.html') && full.includes('.help' + path.sep)) found.push(full);
  }
  return found.sort();
}

const pages = folders.flatMap((folder) => pagesBelow(path.resolve(folder)));
if (pages.length === 0) {
  console.error(`no help pages below ${folders.join(', ')}; build the launchers first`);
  process.exit(1);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-chromium-'));
// A fresh profile, removed afterwards.
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QUILL_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1100, height: 900 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

const faults = [];
try {
  for (const file of pages) {
    const page = await context.newPage();
    const name = path.relative(process.cwd(), file);
    const fault = (what) => faults.push(`${name}: ${what}`);
    page.on('requestfailed', (request) => fault(`request failed: ${request.url()} (${request.failure()?.errorText})`));
    page.on('console', (message) => {
      if (message.type() === 'error') fault(`console error: ${message.text()}`);
    });
    page.on('pageerror', (error) => fault(`script error: ${error.message}`));

    await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });

    // Images: each decoded, with a width and a height.
    const images = await page.$$eval('img', (all) => all.map((img) => ({
      src: img.getAttribute('src'), complete: img.complete, width: img.naturalWidth, height: img.naturalHeight,
      alt: img.getAttribute('alt'),
    })));
    for (const img of images) {
      if (!img.complete || img.width === 0 || img.height === 0) fault(`image not decoded: ${img.src}`);
      if (!img.alt) fault(`image without a text alternative: ${img.src}`);
    }

    // Links inside the help: the file exists, and so does the element a fragment names.
    const links = await page.$$eval('a[href]', (all) => all.map((a) => a.href));
    for (const href of links) {
      const url = new URL(href);
      if (url.protocol !== 'file:') continue;
      const target = fileURLToPath(url);
      if (!fs.existsSync(target) || !fs.statSync(target).isFile()) {
        fault(`link to a missing file: ${href}`);
        continue;
      }
      if (url.hash.length > 1) {
        const id = decodeURIComponent(url.hash.slice(1));
        const html = fs.readFileSync(target, 'utf8');
        if (!html.includes(`id="${id}"`) && !html.includes(`name="${id}"`)) fault(`link to a missing anchor: ${href}`);
      }
    }

    // The screenshot, decoded by the browser itself: not one colour all over.
    const shot = (await page.screenshot({ fullPage: false })).toString('base64');
    const share = await page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
      let differ = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i] !== pixels[0] || pixels[i + 1] !== pixels[1] || pixels[i + 2] !== pixels[2]) differ++;
      }
      return differ / (pixels.length / 4);
    }, shot);
    if (share < 0.01) fault(`the screenshot is blank (${(share * 100).toFixed(2)} % of it differs from its corner)`);
    await page.close();
  }
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

for (const f of faults) console.error(f);
console.log(`${pages.length} pages checked in Chromium, ${faults.length} fault(s)`);
process.exit(faults.length ? 1 : 0);
