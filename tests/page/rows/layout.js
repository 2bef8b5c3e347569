'use strict';
// jsdom lays nothing out: this gives a page block layout of the one shape the row editors use (a
// scrolling box at the top of the page holding the list, rows stacked by their style heights and
// margins), so the windowing arithmetic runs on positions a browser would report.
function blockLayout(w, scroller, list, { viewport = 400 } = {}) {
  const height = (el) => parseFloat(el.style.height) || parseFloat(w.getComputedStyle(el).height) || 0;
  const outer = (el) => {
    if (el.style.display === 'none') return 0;
    const cs = w.getComputedStyle(el);
    return height(el) + (parseFloat(cs.marginTop) || 0) + (parseFloat(cs.marginBottom) || 0);
  };
  const total = () => Array.from(list.children).reduce((s, el) => s + outer(el), 0);
  let top = 0;
  Object.defineProperty(scroller, 'clientHeight', { configurable: true, get: () => viewport });
  Object.defineProperty(scroller, 'scrollHeight', { configurable: true, get: () => total() });
  Object.defineProperty(scroller, 'scrollTop', {
    configurable: true,
    get: () => top,
    set: (v) => { top = Math.max(0, Math.min(Number(v) || 0, Math.max(0, total() - viewport))); },
  });
  const rect = (t, h, l = 0, wd = 600) => ({ top: t, bottom: t + h, left: l, right: l + wd, width: wd, height: h, x: l, y: t });
  const original = w.Element.prototype.getBoundingClientRect;
  w.Element.prototype.getBoundingClientRect = function () {
    if (this === scroller) return rect(0, viewport);
    if (this === list) return rect(-top, total());
    if (this.parentNode === list) {
      let y = -top;
      for (const el of list.children) {
        if (el === this) break;
        y += outer(el);
      }
      const cs = w.getComputedStyle(this);
      return rect(y + (parseFloat(cs.marginTop) || 0), this.style.display === 'none' ? 0 : height(this));
    }
    return original.call(this);
  };
  return {
    scrollTo(y) { scroller.scrollTop = y; scroller.dispatchEvent(new w.Event('scroll')); },
  };
}

module.exports = { blockLayout };
