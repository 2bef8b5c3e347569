'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, JQUERY } = require('./harness');
const { iconsPage, CUSTOM } = require('./icons-fixture');

function plain(v) { return JSON.parse(JSON.stringify(v)); }

function windowPage(options = {}) {
  const p = iconsPage(options);
  const { window, rc } = p;
  load(window, require('node:path').join(__dirname, '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js'));
  load(window, 'js/View/IconSetsView.js');
  load(window, 'js/Presenter/IconSets.js');
  rc.loadProjectIconSets();
  const alerts = [];
  const asked = [];
  const published = [];
  const sets = new window.IconSets({
    resources: rc, desk: window.zelDesk, $: window.jQuery, document: window.document, translate: (t) => t,
    alert: (t) => alerts.push(t),
    ask: (markup, o) => { asked.push([markup, o.okText]); return options.answer === false ? Promise.reject() : Promise.resolve(); },
    publish: (topic) => published.push(topic), View: window.IconSetsView, dataUrl: window.zelDeskFileDataUrl,
  });
  return { ...p, sets, alerts, asked, published };
}

test('the icon count is the rounded-up product; a new image starts with the first cell size that divides it', () => {
  const { window } = windowPage();
  const S = window.IconSets;
  const counts = [[1000, 2000, 100, 102, 197], [2048, 2048, 128, 128, 256], [300, 200, 100, 100, 6], [330, 110, 110, 110, 3], [7, 5, 7, 5, 1]];
  for (const [w, h, iw, ih, want] of counts) assert.equal(S.count(w, h, iw, ih), want, `${w}x${h} in ${iw}x${ih}`);
  const starts = [
    { args: [256, 100, false], want: { w: 256, h: 100 }, why: 'small image: one icon' },
    { args: [1024, 512, true], want: { w: 1024, h: 512 }, why: 'animated: one icon' },
    { args: [1024, 512, false], want: { w: 128, h: 128 } },
    { args: [1000, 2000, false], want: { w: 100, h: 100 } },
    { args: [640, 320, false], want: { w: 64, h: 64 } },
    { args: [480, 336, false], want: { w: 48, h: 48 } },
    { args: [257, 300, false], want: { w: 257, h: 300 }, why: 'nothing divides: the whole image' },
  ];
  for (const c of starts) assert.deepEqual(plain(S.initialCellSize(...c.args)), c.want, c.why || JSON.stringify(c.args));
});

test('the cell-size chooser takes the closest count, then the squarest even cell, the first on a tie', () => {
  const { window } = windowPage();
  const S = window.IconSets;
  const cases = [
    { img: [1000, 2000], count: 200, want: { w: 100, h: 100 } },
    { img: [1000, 2000], count: 197, want: { w: 100, h: 102 } },
    { img: [2048, 2048], count: 256, want: { w: 128, h: 128 } },
    { img: [300, 100], count: 3, want: { w: 100, h: 100 } },
    { img: [300, 100], count: 6, want: { w: 50, h: 100 } },
    { img: [100, 100], count: 1, want: { w: 100, h: 100 } },
    { img: [4, 4], count: 16, want: { w: 1, h: 1 } },
    { img: [7, 3], count: 2, want: { w: 4, h: 3 } },
  ];
  for (const c of cases) {
    const got = plain(S.chooseCellSize(c.img[0], c.img[1], c.count));
    assert.deepEqual(got, c.want, `${c.img.join('x')} for ${c.count}`);
    assert.ok(got.w >= 1 && got.w <= c.img[0] && got.h >= 1 && got.h <= c.img[1]);
  }
});

test('the window lists the sets (not "Tecno"), selects the first user set, and keeps edits within the image', () => {
  const tecno = { id: 'Tecno', label: 'Tecno', name: 'tecno.png', setType: 'default', src: './assets/icons/t.png',
    imgWidth: 100, imgHeight: 100, iconsWidth: 50, iconsHeight: 50 };
  const stored = [{ id: 'mine.png', name: 'Mine', label: 'Mine', description: 'Mine', visible: true, src: CUSTOM + 'mine.png',
    srcSelected: '', imgWidth: 300, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 }];
  const { sets, window, rc } = windowPage({ files: { [CUSTOM + 'iconsPan.json']: JSON.stringify(stored), [CUSTOM + 'mine.png']: 'img:300x200' } });
  rc.addIconsPan(tecno);
  sets.open();
  const $ = window.jQuery;
  const rows = () => $('.zm-iconsets-list li').map((i, li) => $(li).text()).get();
  assert.deepEqual(plain(rows()), ['ZEL IconsBuilt-in', 'Audio / VideoBuilt-in', 'Mine6 icons']);
  assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'Mine6 icons');
  assert.equal($('input[name="count"]').val(), '6');
  const cases = [
    { field: 'iconsWidth', value: '5000', want: [300, 100, 2] },
    { field: 'iconsWidth', value: '0', want: [1, 100, 600] },
    { field: 'iconsHeight', value: '-3', want: [1, 1, 60000] },
    { field: 'count', value: '6', want: [100, 100, 6] },
    { field: 'count', value: '999999', want: [1, 1, 60000] },
    { field: 'iconsWidth', value: 'abc', want: [1, 1, 60000] },
  ];
  for (const c of cases) {
    $(`input[name="${c.field}"]`).val(c.value).trigger('change');
    assert.deepEqual([Number($('input[name="iconsWidth"]').val()), Number($('input[name="iconsHeight"]').val()),
      Number($('input[name="count"]').val())], c.want, `${c.field} = ${c.value}`);
  }
  // keys: Up and Down move the selection, a built-in set cannot be edited or deleted
  const key = (k) => $('.zm-iconsets').trigger($.Event('keydown', { key: k }));
  key('ArrowUp');
  assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'Audio / VideoBuilt-in');
  assert.equal($('input[name="label"]').prop('disabled'), true);
  assert.ok($('.zm-iconsets-tool[data-action="delete"]').hasClass('zm-disabled'));
  key('ArrowUp');
  key('ArrowUp');
  assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'ZEL IconsBuilt-in', 'the first row stays');
  key('ArrowDown');
  key('ArrowDown');
  key('ArrowDown');
  assert.equal($('.zm-iconsets-list li.zm-selected').text().startsWith('Mine'), true);
  $('.zm-iconsets-cancel').trigger('click');
  assert.equal(sets.isOpen(), false);
  assert.equal(rc.getIconsPanById('mine.png').params.iconsWidth, 100, 'Cancel drops the changes');
  assert.equal($('#icon-sets').length, 0);
});

test('Add, Delete and Ok: a new set is stored, a used set asks before it goes, an unreadable image is refused', async () => {
  for (const answer of [true, false]) {
    const stored = [{ id: 'used.png', name: 'Used', label: 'Used', description: 'Used', visible: true, src: CUSTOM + 'used.png',
      srcSelected: '', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 }];
    const { sets, window, rc, asked, alerts, published, model, host } = windowPage({ answer, files: {
      [CUSTOM + 'iconsPan.json']: JSON.stringify(stored), [CUSTOM + 'used.png']: 'img:200x200',
      '/tmp/in/lamps.png': 'img:1024x512', '/tmp/in/notes.txt': 'hello' } });
    const node = model.addComponent(undefined, undefined, undefined, 'switch');
    node.data.addParamVal('icons', rc.getIconsXYfromPan('used.png', 0, 0));
    sets.open();
    const $ = window.jQuery;
    assert.equal(sets.addFile('/tmp/in/notes.txt'), false);
    assert.deepEqual(alerts, ["Can't read the image"]);
    assert.equal(sets.addFile('/tmp/in/lamps.png'), true);
    assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'lamps32 icons');
    assert.equal($('input[name="label"]').val(), 'lamps');
    $('.zm-iconsets-list li').eq(2).trigger('click');
    // Delete on the list asks, since a component uses the set; Ok is named "Delete"
    $('.zm-iconsets').trigger($.Event('keydown', { key: 'Delete' }));
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(asked.length, 1);
    assert.match(asked[0][0], /Delete this icon set\?.*Its icons are used in this project\./);
    assert.equal(asked[0][1], 'Delete');
    const rowsLeft = $('.zm-iconsets-list li').length;
    assert.equal(rowsLeft, answer ? 3 : 4);
    if (answer) assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'lamps32 icons', 'the next set is selected');
    $('.zm-iconsets-ok').trigger('click');
    const ids = rc.getIconsPans().map((s) => s.id);
    assert.equal(ids.includes('lamps.png'), true);
    assert.equal(ids.includes('used.png'), !answer);
    assert.equal(rc.getIconsPanById('lamps.png').params.iconsWidth, 128);
    assert.ok(published.includes('/view/application/refresh/icons'));
    assert.deepEqual(JSON.parse(host.files.get(CUSTOM + 'iconsPan.json')).map((e) => e.id), answer ? ['lamps.png'] : ['used.png', 'lamps.png']);
  }
});

test('Enter or Space on a tool button presses it', async () => {
  const { sets, window, host } = windowPage({ files: { '/tmp/in/a.gif': 'img:300x300' },
    commands: { dialog_open_file: () => '/tmp/in/a.gif' } });
  host.commands.dialog_open_file = () => '/tmp/in/a.gif';
  sets.open();
  const $ = window.jQuery;
  $('.zm-iconsets-tool[data-action="add"]').trigger($.Event('keydown', { key: 'Enter' }));
  await new Promise((r) => setTimeout(r, 10));
  assert.equal($('.zm-iconsets-list li.zm-selected').text(), 'a1 icons', 'an animated image is one icon');
  $('.zm-iconsets-tool[data-action="add"]').trigger($.Event('keydown', { key: ' ' }));
  await new Promise((r) => setTimeout(r, 10));
  assert.equal($('.zm-iconsets-list li').length, 4);
  assert.equal(host.invoked('dialog_open_file')[0].args.filter, 'Images (*.png *.apng *.jpg *.jpeg *.gif *.webp)');
  assert.equal(host.invoked('dialog_open_file')[0].args.title, 'Select image file');
});
