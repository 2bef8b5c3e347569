// The icon sets window: lists the skin's and the user's icon sets, adds, replaces and deletes the
// user's sets and changes their names and cell sizes. Changes are kept in a working list until Ok.
//
// env: {resources (the ResourcesController), desk (the desktop object), $ (jQuery), document,
//   translate (text -> text), alert(text), ask(markup, {okText, cancelText}) -> promise done on Ok,
//   publish(topic, args), View (IconSetsView's constructor), dataUrl(absolute path) -> data: URL or ""}
// (the interface editor reads the sets each time it shows them)
function IconSets(env) {
  this.env = env;
  this.entries = [];
  this.selected = -1;
  this.view = null;
  this.$dialog = null;
  this.newCount = 0;
}

IconSets.FILTER = 'Images (*.png *.apng *.jpg *.jpeg *.gif *.webp)';
IconSets.CELL_SIZES = [128, 100, 64, 48, 32];
IconSets.HIDDEN_LABEL = 'Tecno';

// ---------- pure rules ----------

IconSets.count = function (imgWidth, imgHeight, iconsWidth, iconsHeight) {
  var n = (imgWidth / iconsWidth) * (imgHeight / iconsHeight);
  // products such as 3 x 1.1 come out a hair above the whole number
  return Math.ceil(n - 1e-9);
};

IconSets.isAnimated = function (name) { return /\.(gif|apng|webp)$/i.test(String(name || '')); };

// The cell size a new image starts with.
IconSets.initialCellSize = function (width, height, animated) {
  if (animated || Math.max(width, height) <= 256) return { w: width, h: height };
  for (var i = 0; i < IconSets.CELL_SIZES.length; i++) {
    var s = IconSets.CELL_SIZES[i];
    if (width % s === 0 && height % s === 0) return { w: s, h: s };
  }
  return { w: width, h: height };
};

// The cell size for a typed icon count: the closest count first, then the squarest cell that divides
// the sheet evenly; the first candidate wins a tie.
IconSets.chooseCellSize = function (imgWidth, imgHeight, count) {
  var best = null;
  for (var w = 1; w <= imgWidth; w++) {
    var exact = (imgWidth * imgHeight) / (w * count);
    var heights = [Math.floor(exact), Math.ceil(exact)];
    for (var k = 0; k < heights.length; k++) {
      var h = Math.min(imgHeight, Math.max(1, heights[k]));
      var diff = Math.abs(IconSets.count(imgWidth, imgHeight, w, h) - count);
      var score = Math.abs(Math.log(w / h)) + (imgWidth % w ? 1 : 0) + (imgHeight % h ? 1 : 0);
      if (!best || diff < best.diff || (diff === best.diff && score < best.score)) best = { w: w, h: h, diff: diff, score: score };
    }
  }
  return best ? { w: best.w, h: best.h } : { w: imgWidth, h: imgHeight };
};

IconSets.clamp = function (text, max) {
  var n = Math.round(Number(text));
  if (!isFinite(n)) return undefined;
  return Math.min(max, Math.max(1, n));
};

IconSets.stem = function (path) {
  var name = ResourcesController.baseName(path);
  var dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
};

// ---------- the working list ----------

IconSets.prototype.load = function (selectId) {
  var rc = this.env.resources;
  var self = this;
  this.entries = rc.getIconsPans().filter(function (s) { return s.params.label !== IconSets.HIDDEN_LABEL; }).map(function (s) {
    var p = s.params;
    return {
      id: s.id, builtIn: rc.isBuiltInIconsPan(s.id), label: p.label !== undefined ? p.label : p.name,
      src: p.src, file: null, imgWidth: Number(p.imgWidth), imgHeight: Number(p.imgHeight),
      iconsWidth: Number(p.iconsWidth), iconsHeight: Number(p.iconsHeight) || Number(p.iconsWidth),
      isNew: false, removed: false, changed: false, image: self.imageUrl(p.src)
    };
  });
  var at = -1;
  this.entries.forEach(function (e, i) { if (at < 0 && selectId !== undefined && String(e.id) === String(selectId)) at = i; });
  if (at < 0) this.entries.forEach(function (e, i) { if (at < 0 && !e.builtIn) at = i; });
  this.selected = at < 0 ? (this.entries.length ? 0 : -1) : at;
};

// A URL the window can show: data URLs for files on disk, page addresses for the program's own sheets.
IconSets.prototype.imageUrl = function (src) {
  var s = String(src || '');
  if (s.charAt(0) === '/' || s.indexOf('../') === 0) return this.env.dataUrl(this.env.resources.iconsPanFilePath(s)) || '';
  return s;
};

IconSets.prototype.visible = function () {
  return this.entries.filter(function (e) { return !e.removed; });
};

IconSets.prototype.current = function () {
  var list = this.visible();
  return this.selected >= 0 && this.selected < list.length ? list[this.selected] : null;
};

IconSets.prototype.state = function () {
  var translate = this.env.translate;
  var list = this.visible();
  var cur = this.current();
  return {
    rows: list.map(function (e) {
      return { name: e.label, note: e.builtIn ? translate('Built-in') : IconSets.count(e.imgWidth, e.imgHeight, e.iconsWidth, e.iconsHeight) + ' ' + translate('icons') };
    }),
    selected: this.selected,
    detail: cur ? {
      label: cur.label, iconsWidth: cur.iconsWidth, iconsHeight: cur.iconsHeight,
      count: IconSets.count(cur.imgWidth, cur.imgHeight, cur.iconsWidth, cur.iconsHeight),
      file: ResourcesController.baseName(cur.file || cur.src), imgWidth: cur.imgWidth, imgHeight: cur.imgHeight,
      image: cur.image, editable: !cur.builtIn, deletable: !cur.builtIn
    } : null
  };
};

IconSets.prototype.render = function () { if (this.view) this.view.render(this.state()); };

IconSets.prototype.select = function (index) {
  var n = this.visible().length;
  if (!(index >= 0 && index < n)) return;
  this.selected = index;
  this.render();
};

IconSets.prototype.move = function (step) { this.select(this.selected + step); };

// Reads an image for the window: {width, height, image} or undefined (the user is told).
IconSets.prototype.readImage = function (path) {
  var info = this.env.resources.imageInfo(path);
  var image = info.readable ? this.env.dataUrl(path) : '';
  if (!info.readable || !image) {
    var translate = this.env.translate;
    this.env.alert(translate("Can't read the image"));
    return undefined;
  }
  return { width: info.width, height: info.height, image: image };
};

IconSets.prototype.addFile = function (path) {
  var img = this.readImage(path);
  if (!img) return false;
  var cell = IconSets.initialCellSize(img.width, img.height, IconSets.isAnimated(path));
  this.entries.push({
    id: 'new:' + (++this.newCount), builtIn: false, label: IconSets.stem(path), src: path, file: path,
    imgWidth: img.width, imgHeight: img.height, iconsWidth: cell.w, iconsHeight: cell.h,
    isNew: true, removed: false, changed: true, image: img.image
  });
  this.selected = this.visible().length - 1;
  this.render();
  return true;
};

IconSets.prototype.replaceFile = function (path) {
  var cur = this.current();
  if (!cur || cur.builtIn) return false;
  var img = this.readImage(path);
  if (!img) return false;
  cur.file = path;
  cur.image = img.image;
  cur.imgWidth = img.width;
  cur.imgHeight = img.height;
  if (IconSets.isAnimated(path)) {
    cur.iconsWidth = img.width;
    cur.iconsHeight = img.height;
  } else {
    cur.iconsWidth = Math.min(cur.iconsWidth, img.width);
    cur.iconsHeight = Math.min(cur.iconsHeight, img.height);
  }
  cur.changed = true;
  this.render();
  return true;
};

IconSets.prototype.change = function (field, text) {
  var cur = this.current();
  if (!cur || cur.builtIn) return;
  if (field === 'label') {
    cur.label = String(text);
  } else if (field === 'iconsWidth' || field === 'iconsHeight') {
    var v = IconSets.clamp(text, field === 'iconsWidth' ? cur.imgWidth : cur.imgHeight);
    if (v !== undefined) cur[field] = v;
  } else if (field === 'count') {
    var n = IconSets.clamp(text, cur.imgWidth * cur.imgHeight);
    if (n !== undefined) {
      var size = IconSets.chooseCellSize(cur.imgWidth, cur.imgHeight, n);
      cur.iconsWidth = size.w;
      cur.iconsHeight = size.h;
    }
  }
  cur.changed = true;
  this.render();
};

// Deletes the selected user set from the working list (asking first when the project uses it);
// the next set is selected.
IconSets.prototype.deleteSelected = function () {
  var cur = this.current();
  if (!cur || cur.builtIn) return Promise.resolve(false);
  var self = this;
  var translate = this.env.translate;
  var drop = function () {
    if (cur.isNew) self.entries.splice(self.entries.indexOf(cur), 1);
    else cur.removed = true;
    var n = self.visible().length;
    if (self.selected >= n) self.selected = n - 1;
    self.render();
    return true;
  };
  if (cur.isNew || !this.env.resources.isIconsPanInUse(cur.id)) return Promise.resolve(drop());
  var esc = function (s) { return self.env.$('<div>').text(s).html(); };
  var markup = '<b>' + esc(translate('Delete this icon set?')) + '</b><br>' + esc(translate('Its icons are used in this project.'));
  return Promise.resolve(this.env.ask(markup, { okText: translate('Delete'), cancelText: translate('Cancel') }))
    .then(drop, function () { return false; });
};

IconSets.prototype.action = function (name) {
  var self = this;
  var translate = this.env.translate;
  if (name === 'delete') return this.deleteSelected();
  if (name !== 'add' && name !== 'replace') return Promise.resolve(false);
  if (name === 'replace' && (!this.current() || this.current().builtIn)) return Promise.resolve(false);
  return Promise.resolve(this.env.desk.getOpenFileName(translate('Select image file'), '', IconSets.FILTER)).then(function (path) {
    if (!path) return false;
    return name === 'add' ? self.addFile(path) : self.replaceFile(path);
  });
};

// Applies the working list: new sets added, removed ones removed, changed ones updated.
IconSets.prototype.apply = function () {
  var rc = this.env.resources;
  var failed = false;
  var changed = false;
  this.entries.forEach(function (e) {
    if (e.builtIn) return;
    var label = e.label !== '' ? e.label : IconSets.stem(e.file || e.src);
    if (e.isNew) {
      changed = true;
      if (!e.removed && !rc.addIconsPanFromFile(e.file, label, e.iconsWidth, e.iconsHeight)) failed = true;
    } else if (e.removed) {
      changed = true;
      rc.removeIconsPanByParameterId(e.id);
    } else if (e.changed) {
      changed = true;
      var changes = { label: label, iconsWidth: e.iconsWidth, iconsHeight: e.iconsHeight };
      if (e.file) changes.file = e.file;
      if (!rc.updateIconsPanByParameterId(e.id, changes)) failed = true;
    }
  });
  if (changed) {
    this.env.publish(Topics.VIEW_APPLICATION_ICONS, []);
  }
  var translate = this.env.translate;
  if (failed) this.env.alert(translate("Can't read the image"));
  return !failed;
};

// ---------- the window ----------

IconSets.prototype.open = function (selectId) {
  var self = this;
  var $ = this.env.$;
  var translate = this.env.translate;
  this.close();
  this.load(selectId);
  this.$dialog = $('<div id="icon-sets"></div>').appendTo(this.env.document.body);
  this.view = new this.env.View(this.$dialog, {
    select: function (i) { self.select(i); },
    move: function (step) { self.move(step); },
    action: function (name) { self.action(name); },
    change: function (field, text) { self.change(field, text); }
  }, translate);
  this.$dialog.dialog({
    title: translate('Icon sets'), modal: true, width: Math.min(900, $(this.env.document.defaultView).width() - 40),
    height: Math.min(620, $(this.env.document.defaultView).height() - 40), resizable: true,
    buttons: [
      { text: translate('Ok'), 'class': 'zm-iconsets-ok', click: function () { self.apply(); self.close(); } },
      { text: translate('Cancel'), 'class': 'zm-iconsets-cancel', click: function () { self.close(); } }
    ],
    close: function () { self.close(); }
  });
  this.render();
  this.view.focusList();
};

IconSets.prototype.isOpen = function () { return !!this.$dialog; };

IconSets.prototype.close = function () {
  if (!this.$dialog) return;
  var $d = this.$dialog;
  this.$dialog = null;
  if (this.view) this.view.destroy();
  this.view = null;
  if ($d.dialog('instance')) $d.dialog('destroy');
  $d.remove();
};
