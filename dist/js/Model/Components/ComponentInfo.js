// Component of type "info".
function ComponentInfo(id, UId, UUID) {
    Component.call(this, id, UId, UUID);
}

ComponentInfo.prototype = Object.create(Component.prototype);
ComponentInfo.prototype.constructor = ComponentInfo;
ComponentInfo.TYPE = "info";
