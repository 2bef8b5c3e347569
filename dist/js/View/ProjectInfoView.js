// View: the Project info dialog's content in $root: the project's header values and two foldable
// sections ("Statistics", "File size"), each with a total in its title and lists of rows. Every value
// is set as text. Data in, DOM out; it raises on.toggle(section) and on.pick(link) for a row that
// names a component or user.
function ProjectInfoView($root, on, translate) {
  var $ = $root.constructor;
  this.$root = $root;
  this.on = on;
  this.translate = translate;
  $root.addClass('zm-info').empty();
  this.$head = $('<div class="zm-info-head"></div>').appendTo($root);
  this.sections = {};
  var self = this;
  [['statistics', translate('Statistics')], ['size', translate('File size')]].forEach(function (s) {
    var $s = $('<div class="zm-info-section"></div>').attr('data-section', s[0]).appendTo($root);
    var $t = $('<div class="zm-info-title" role="button" tabindex="0" aria-expanded="false"></div>').appendTo($s);
    $('<span class="zm-info-title-text"></span>').text(s[1]).appendTo($t);
    $('<span class="zm-info-total"></span>').appendTo($t);
    $('<div class="zm-info-body"></div>').prop('hidden', true).appendTo($s);
    self.sections[s[0]] = $s;
  });
  $root.on('click.projectinfo', '.zm-info-title', function () { on.toggle($(this).parent().attr('data-section')); });
  $root.on('keydown.projectinfo', '.zm-info-title', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    on.toggle($(this).parent().attr('data-section'));
  });
  $root.on('click.projectinfo', '.zm-info-link', function () {
    var link = $(this).data('link');
    if (link) on.pick(link);
  });
}

ProjectInfoView.NONE = '\u2014';

// rows: [{key, label, value, title}]; an empty value shows a dash with no tooltip; shown false hides it
ProjectInfoView.prototype.renderHead = function (rows) {
  var $ = this.$root.constructor;
  this.$head.empty();
  var self = this;
  rows.forEach(function (r) {
    if (r.shown === false) return;
    var empty = r.value === undefined || r.value === null || r.value === '';
    $('<div class="zm-info-key"></div>').text(r.label).appendTo(self.$head);
    var $v = $('<div class="zm-info-val"></div>').attr('data-key', r.key).text(empty ? ProjectInfoView.NONE : String(r.value)).appendTo(self.$head);
    if (!empty && r.title) $v.attr('title', String(r.title));
  });
};

ProjectInfoView.prototype.setOpen = function (section, open) {
  var $s = this.sections[section];
  $s.toggleClass('zm-open', !!open);
  $s.children('.zm-info-title').attr('aria-expanded', open ? 'true' : 'false');
  $s.children('.zm-info-body').prop('hidden', !open);
};

ProjectInfoView.prototype.isOpen = function (section) {
  return this.sections[section].hasClass('zm-open');
};

ProjectInfoView.prototype.setTotal = function (section, text) {
  this.sections[section].find('> .zm-info-title > .zm-info-total').text(text === undefined ? '' : String(text));
};

// content: {lists: [{id, title, rows: [{label, value, link}]}]}; an empty list shows a dash
ProjectInfoView.prototype.fill = function (section, content) {
  var $ = this.$root.constructor;
  var $body = this.sections[section].children('.zm-info-body').empty();
  content.lists.forEach(function (list) {
    var $l = $('<div class="zm-info-list"></div>').attr('data-list', list.id).appendTo($body);
    if (list.title) $('<div class="zm-info-list-title"></div>').text(list.title).appendTo($l);
    var rows = list.rows.length ? list.rows : [{ label: ProjectInfoView.NONE, value: '' }];
    rows.forEach(function (r) {
      var $r = $('<div class="zm-info-row"></div>').appendTo($l);
      $('<span class="zm-info-row-label"></span>').text(String(r.label)).appendTo($r);
      $('<span class="zm-info-row-value"></span>').text(r.value === undefined ? '' : String(r.value)).appendTo($r);
      if (r.key) $r.attr('data-key', r.key);
      if (r.link) $r.addClass('zm-info-link').attr({ role: 'button', tabindex: '0' }).data('link', r.link);
    });
  });
};

ProjectInfoView.prototype.destroy = function () {
  this.$root.off('.projectinfo').removeClass('zm-info').empty();
};
