'use strict';
// A relation's topics on the boot page: subscribed while the relation is in the project; the view refresh
// fills its row in the relations panel (group > name, a line break, "Type: type"; the check time) marked
// "incomplete" until both ends are set; removing the relation drops the row and its topics.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('./values/helpers');

test('a relation row follows its topics and goes with the relation', async () => {
  const p = await valuesPage();
  await new Promise((r) => setTimeout(r, 20));
  const w = p.w;
  const T = w.Topics;
  const group = p.add('group', { name: 'Kitchen' });
  const lamp = p.add('switch', { name: 'Lamp' }, group);
  const fan = p.add('switch', { name: 'Fan' });
  const rel = w.application.addRelation();
  const set = (key, value) => {
    w.jQuery.publish(T.of(T.MODEL_RELATION_PARAMETER, rel.data.id), [rel, key, value]);
    w.jQuery.publish(T.of(T.VIEW_RELATION_PARAMETER, rel.data.id), [rel, key]);
  };
  const row = () => w.document.querySelector(`#relations-components [data-relation="${rel.data.id}"]`);
  set('source', lamp);
  assert.ok(row(), 'the row is made');
  assert.equal(row().querySelector('.zm-relation-source').innerHTML, 'Kitchen &gt; Lamp<br>Type: switch');
  assert.equal(row().querySelector('.zm-relation-destination').textContent, '');
  assert.ok(row().classList.contains('incomplete'), 'incomplete without a destination');
  set('destination', fan);
  set('checkTime', 30);
  assert.equal(row().querySelector('.zm-relation-destination').innerHTML, ' &gt; Fan<br>Type: switch');
  assert.equal(row().querySelector('.zm-relation-check-time').value, '30');
  assert.ok(!row().classList.contains('incomplete'), 'complete');
  assert.equal(w.document.querySelectorAll('#relations-components .zm-relation-row').length, 1, 'one row per relation');
  w.application.removeRelation(rel);
  assert.equal(row(), null, 'the row goes');
  set('checkTime', 40);
  assert.equal(row(), null, 'its topics went too');
  assert.equal(rel.data.getParamVal('checkTime'), 30);
});
