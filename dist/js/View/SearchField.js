// Search inputs: text normalisation for matching, and the clear button, magnifier and keys of a field.
var ZelSearch = {
  // Lower case; text with non-ASCII characters is decomposed and its combining accents dropped.
  normalize: function (text) {
    var s = String(text === undefined || text === null ? '' : text).toLowerCase();
    // eslint-disable-next-line no-control-regex
    if (/[^\x00-\x7f]/.test(s)) s = s.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    return s;
  },

  // Wraps `input` with a magnifier and a clear button. options: onInput(text), onEnter(text, shift),
  // delay (ms before onInput; a new input restarts it). Answers {clear, destroy}.
  field: function (input, options) {
    options = options || {};
    var doc = input.ownerDocument, win = doc.defaultView;
    var $ = win.jQuery;
    var wrap = doc.createElement('span');
    wrap.className = 'zm-search';
    input.parentNode.insertBefore(wrap, input);
    var icon = doc.createElement('span');
    icon.className = 'zm-search-icon';
    icon.setAttribute('aria-hidden', 'true');
    var clear = doc.createElement('button');
    clear.type = 'button';
    clear.className = 'zm-search-clear';
    clear.tabIndex = -1;
    clear.textContent = '\u00d7';
    var translate = options.translate || function (t) { return t; };
    clear.title = translate('Clear');
    wrap.appendChild(icon);
    wrap.appendChild(input);
    wrap.appendChild(clear);
    input.classList.add('zm-search-input');

    var timer = null;
    function showClear() { clear.hidden = input.value === ''; }
    function fire() {
      if (timer !== null) { win.clearTimeout(timer); timer = null; }
      if (typeof options.onInput === 'function') options.onInput(input.value);
    }
    function changed() {
      showClear();
      if (!(options.delay > 0)) { fire(); return; }
      if (timer !== null) win.clearTimeout(timer);
      timer = win.setTimeout(fire, options.delay);
    }
    function clearField() {
      input.value = '';
      showClear();
      fire();
    }
    $(input).on('input.zmsearch', changed);
    $(input).on('keydown.zmsearch', function (e) {
      if (e.key === 'Escape' && input.value !== '') {
        e.preventDefault();
        e.stopPropagation();
        clearField();
      } else if (e.key === 'Enter') {
        e.preventDefault();
        if (typeof options.onEnter === 'function') options.onEnter(input.value, e.shiftKey === true);
      }
    });
    $(clear).on('click.zmsearch', function () { clearField(); input.focus(); });
    $(icon).on('click.zmsearch', function () { input.focus(); });
    showClear();

    return {
      wrap: wrap,
      clear: clearField,
      destroy: function () {
        if (timer !== null) win.clearTimeout(timer);
        $(input).off('.zmsearch');
        $(clear).off('.zmsearch');
        $(icon).off('.zmsearch');
        input.classList.remove('zm-search-input');
        wrap.parentNode.insertBefore(input, wrap);
        wrap.parentNode.removeChild(wrap);
      }
    };
  }
};
