// HomeKit: the described defaults and a tree record with its own UUID.
function onInitComponent(oComponent) {
    TypeKit.init(oComponent, "voice", "homekit", defaultIcons);
    if (typeof HomeKit !== "undefined") HomeKit.ensureTree(oComponent);
}
