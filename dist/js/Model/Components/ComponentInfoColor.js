// Component of type "info-color".
function ComponentInfoColor(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentInfoColor.prototype = Object.create(Component.prototype);
ComponentInfoColor.prototype.constructor = ComponentInfoColor;
ComponentInfoColor.TYPE = "info-color";

ComponentInfoColor.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };
