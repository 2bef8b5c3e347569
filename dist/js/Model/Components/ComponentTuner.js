// Component of type "tuner".
function ComponentTuner(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentTuner.prototype = Object.create(Component.prototype);
ComponentTuner.prototype.constructor = ComponentTuner;
ComponentTuner.TYPE = "tuner";

ComponentTuner.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };
