// The icon lists of the icon sets: list item markup per set (cached per scale, kind and sheet),
// lazy lists filled when shown, and the hidden sheet images that canvases draw from. View exposes
// these as View.iconsPanHtml, View.fillIconsList, View.addIconsPan and View.removeIconsPan.
var IconsPanView = (function () {
  var LAZY = 'zm-lazy-icons';
  var HOLDER_ID = 'zm-icons-pan-images';

  // sets() -> every icon set (sprites); set(id) -> a sprite or false; publish(topic); later(fn);
  // assetSrc(address) / dataUrl(address) -> the rewritten address or null; document.
  var env = {
    sets: function () {
      var rc = window.application && window.application.ResoucesManager;
      return rc ? rc.getIconsPans() : [];
    },
    set: function (id) {
      var rc = window.application && window.application.ResoucesManager;
      return rc ? rc.getIconsPanById(id) : false;
    },
    publish: function (topic) { if (window.jQuery && window.jQuery.publish) window.jQuery.publish(topic, []); },
    later: function (fn) { window.setTimeout(fn, 0); },
    assetSrc: function (a) { return window.zelRewriteAssetSrc(a); },
    dataUrl: function (a) { return window.zelRewriteDataUrl(a); },
    document: function () { return window.document; }
  };
  var cache = Object.create(null); // set id -> {key -> markup}
  var refreshPending = false;

  function configure(options) {
    Object.keys(options || {}).forEach(function (k) { if (typeof options[k] === 'function') env[k] = options[k]; });
  }

  function attr(v) {
    return String(v === undefined || v === null ? '' : v).replace(/&/g, '&amp;').replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // An address inside url("...") of a style: the characters that would end it are percent-encoded.
  function cssUrl(address) {
    return String(address).replace(/["'()\\\s]/g, function (c) { return encodeURIComponent(c); });
  }

  function paramsOf(set) { return set && set.params ? set.params : {}; }

  function sheetAddress(set) {
    var src = String(paramsOf(set).src === undefined ? '' : paramsOf(set).src);
    return src.charAt(0) === '.' ? src : 'file:///' + src.replace(/^\/+/, '');
  }

  function num(v) { var n = Number(v); return isFinite(n) ? n : 0; }

  function px(n) { return String(Math.round(n * 1000) / 1000) + 'px'; }

  // The markup of every icon list item of a set.
  function iconsPanHtml(set, scale, kendo) {
    if (typeof set === 'string') set = env.set(set);
    if (!set || typeof set !== 'object') return '';
    var p = paramsOf(set);
    var id = set.id !== undefined ? set.id : p.id;
    scale = num(scale) || 1;
    var address = sheetAddress(set);
    var key = scale + '|' + (kendo ? 1 : 0) + '|' + address;
    var mine = cache[id] || (cache[id] = Object.create(null));
    if (Object.prototype.hasOwnProperty.call(mine, key)) return mine[key];
    var image = imageAddress(set);
    var positions = Array.isArray(p._positions) ? p._positions : [];
    var iw = num(p.iconsWidth), ih = num(p.iconsHeight);
    var columns = iw > 0 ? Math.ceil(num(p.imgWidth) / iw) : 1;
    if (!(columns > 0)) columns = 1;
    var bg = 'background-image:url("' + cssUrl(image) + '");background-repeat:no-repeat;background-size:' +
      px(num(p.imgWidth) * scale) + ' ' + px(num(p.imgHeight) * scale) + ';';
    var size = 'display:inline-block;width:' + px(iw * scale) + ';height:' + px(ih * scale) + ';';
    var out = positions.map(function (pos, i) {
      var cls = 'zm-icon-item';
      var extra = '';
      if (kendo) {
        if (i === 0) cls += ' k-first';
        if (i === positions.length - 1) cls += ' k-last';
        extra = ' tabindex="0" application-pan-icon-x="' + (i % columns) + '" application-pan-icon-y="' + Math.floor(i / columns) + '"';
      }
      return '<li class="' + cls + '" application-pan-id="' + attr(id) + '" application-pan-scale="' + attr(scale) + '"' + extra +
        '><span class="icon" style="' + attr(size + bg + 'background-position:' + px(num(pos.x) * scale) + ' ' +
        px(num(pos.y) * scale) + ';') + '"></span></li>';
    }).join('');
    mine[key] = out;
    return out;
  }

  function lazyLists(root) {
    var found = [];
    if (root.hasAttribute && root.hasAttribute(LAZY)) found.push(root);
    if (root.querySelectorAll) Array.prototype.push.apply(found, root.querySelectorAll('[' + LAZY + ']'));
    return found;
  }

  function elementsOf(lists) {
    if (!lists) return [];
    if (lists.nodeType === 1) return [lists];
    return Array.prototype.slice.call(lists);
  }

  // Fills every lazy list among the given elements and their descendants; answers the elements.
  function fillIconsList(lists) {
    elementsOf(lists).forEach(function (root) {
      lazyLists(root).forEach(function (list) {
        var mode = list.getAttribute(LAZY);
        list.removeAttribute(LAZY);
        if (mode === 'all') {
          list.innerHTML = env.sets().filter(function (s) { return paramsOf(s).visible !== false; })
            .map(function (s) { return iconsPanHtml(s, defaultScale(s), false); }).join('');
          return;
        }
        var set = env.set(list.getAttribute('application-pan-id'));
        if (!set || typeof set !== 'object') return;
        var given = list.getAttribute('application-pan-scale');
        var scale = given !== null && given !== '' && num(given) > 0 ? num(given) : defaultScale(set);
        list.innerHTML = iconsPanHtml(set, scale, mode === 'kendo');
      });
    });
    return lists;
  }

  function defaultScale(set) { return num(paramsOf(set).iconsWidth) > 64 ? 0.5 : 1; }

  function holder(doc) {
    var h = doc.getElementById(HOLDER_ID);
    if (!h) {
      h = doc.createElement('div');
      h.id = HOLDER_ID;
      h.style.display = 'none';
      doc.body.appendChild(h);
    }
    return h;
  }

  function imagesOf(doc, id) {
    return Array.prototype.filter.call(doc.querySelectorAll('img'), function (img) { return img.id === String(id); });
  }

  // Makes a set usable for drawing: a hidden image of its sheet whose id is the set's id.
  function addIconsPan(set, noRefresh) {
    if (!set || typeof set !== 'object') return;
    var doc = env.document();
    var id = String(set.id !== undefined ? set.id : paramsOf(set).id);
    var address = sheetAddress(set);
    var src = env.dataUrl(address) || address;
    var kept = null;
    imagesOf(doc, id).forEach(function (img) {
      if (!kept && img.getAttribute('data-address') === address) kept = img;
      else img.parentNode.removeChild(img);
    });
    if (!kept) {
      var img = doc.createElement('img');
      img.id = id;
      img.setAttribute('data-address', address);
      img.alt = '';
      img.src = src;
      holder(doc).appendChild(img);
    }
    if (paramsOf(set).visible === false) return;
    delete cache[id];
    if (noRefresh || refreshPending) return;
    refreshPending = true;
    env.later(function () {
      refreshPending = false;
      env.publish(window.Topics ? window.Topics.VIEW_APPLICATION_ICONS : '/view/application/refresh/icons');
    });
  }

  // The loadable address of a set's sheet.
  function imageAddress(set) {
    var address = sheetAddress(set);
    return env.assetSrc(address) || address;
  }

  function removeIconsPan(id) {
    var doc = env.document();
    imagesOf(doc, id).forEach(function (img) { img.parentNode.removeChild(img); });
    delete cache[String(id)];
  }

  return {
    configure: configure, iconsPanHtml: iconsPanHtml, fillIconsList: fillIconsList,
    addIconsPan: addIconsPan, removeIconsPan: removeIconsPan, defaultScale: defaultScale,
    imageAddress: imageAddress
  };
})();
