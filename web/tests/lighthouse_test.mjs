// Lighthouse on the page in Debian's Chromium, on a desktop and on a phone (Lighthouse's own
// emulation of each): a user flow that loads the page (a navigation: every audit) and looks at it
// again at the role menu, the form and the ending (snapshots: the audits of a page as it stands).
// Accessibility must score 100 and best practices at least 95 at every step.
//   node lighthouse_test.mjs SITE_FOLDER
// The browser is Chromium from PATH (chromium, chromium-browser) unless KWO_CHROMIUM names one.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { counter, findBrowser, importDriver, startServer } from './page_support.mjs';

const siteArg = process.argv[2];
if (!siteArg) {
  console.error('usage: node lighthouse_test.mjs SITE_FOLDER');
  process.exit(2);
}
const puppeteer = (await importDriver('puppeteer-core', 'lighthouse')).default;
const { startFlow, desktopConfig } = await importDriver('lighthouse', 'lighthouse');

const { ok, finish } = counter('lighthouse');
const kRoleMenu = 'What do you do? 1. Crack, 2. Supply, 3. Courier';
const { server, url } = await startServer(resolve(siteArg));
const browser = await puppeteer.launch({
  executablePath: findBrowser('KWO_CHROMIUM', ['chromium', 'chromium-browser'], 'chromium'),
  headless: true,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});

const spoken = (page, text) => page.waitForFunction(
  (t) => document.getElementById('screen-text').textContent === t, { timeout: 30000 }, text);

// The step's scores and, for a shortfall, the audits that failed.
function scores(result, step) {
  const lhr = result.lhr;
  const out = {};
  for (const id of ['accessibility', 'best-practices']) {
    const category = lhr.categories[id];
    const failed = category.auditRefs
      .filter((r) => r.weight > 0 && lhr.audits[r.id].score !== null && lhr.audits[r.id].score < 1)
      .map((r) => r.id);
    out[id] = { score: Math.round(category.score * 100), failed };
  }
  assert.equal(out.accessibility.score, 100,
               `${step}: accessibility ${JSON.stringify(out.accessibility)}`);
  assert.ok(out['best-practices'].score >= 95,
            `${step}: best practices ${JSON.stringify(out['best-practices'])}`);
  return `accessibility ${out.accessibility.score}, best practices ${out['best-practices'].score}`;
}

let failure = null;
try {
  for (const [device, config] of [['desktop', desktopConfig], ['phone', undefined]]) {
    const page = await browser.newPage();
    const flags = { onlyCategories: ['accessibility', 'best-practices'] };
    const flow = await startFlow(page, { config, flags, name: device });
    await flow.navigate(url);
    await page.waitForFunction(() => document.getElementById('loading').hidden);
    await spoken(page, kRoleMenu);
    await flow.snapshot({ name: 'the role menu' });
    await page.keyboard.press('1');
    await spoken(page, 'Handle:');
    await page.keyboard.type('Ann');
    await flow.snapshot({ name: 'the form' });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#ended:not([hidden])');
    await flow.snapshot({ name: 'the ending' });
    const result = await flow.createFlowResult();
    const names = ['the load', 'the role menu', 'the form', 'the ending'];
    result.steps.forEach((step, i) => {
      ok(`${device}, ${names[i]}: ${scores(step, `${device}, ${names[i]}`)}`);
    });
    await page.close();
  }
} catch (e) {
  failure = e;
} finally {
  await browser.close();
  server.kill();
}
finish(failure);
