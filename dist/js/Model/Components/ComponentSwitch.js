// Component of type "switch".
function ComponentSwitch(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentSwitch.prototype = Object.create(Component.prototype);
ComponentSwitch.prototype.constructor = ComponentSwitch;
ComponentSwitch.TYPE = "switch";

ComponentSwitch.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };
