// The keypad and PID variant of the component list window, #addComponentsListTextInput ("Add
// Components"): the same list of the key "gui/otherfunction", saved without a UUIDs twin, with no type
// restriction, validation or callback. env: as WindowAddComponentsList's.
function WindowAddComponentsListTextInput(env) {
  WindowAddComponentsList.call(this, env, true);
}

WindowAddComponentsListTextInput.prototype = Object.create(WindowAddComponentsList.prototype);
WindowAddComponentsListTextInput.prototype.constructor = WindowAddComponentsListTextInput;
