// A group rule's components: one per entry of the rule's offset list, their addresses offset from the
// range's, made (or updated) by the import that runs the rule.
function ets_to_components(group, range, offset, rule, creation) {
  return creation && typeof creation.groupComponents === 'function' ? creation.groupComponents(group, range, offset, rule) : [];
}
