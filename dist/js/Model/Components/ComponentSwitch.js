// Component of type "switch".
function ComponentSwitch(id, UId, UUID) {
    Component.call(this, id, UId, UUID);
}

ComponentSwitch.prototype = Object.create(Component.prototype);
ComponentSwitch.prototype.constructor = ComponentSwitch;
ComponentSwitch.TYPE = "switch";

ComponentSwitch.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };
