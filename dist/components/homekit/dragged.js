// HomeKit: one per project; a second one from the library is refused.
function onDragged(info, oParent) {
    var m = typeof zelManager !== "undefined" ? zelManager : undefined;
    if (typeof HomeKit !== "undefined" && !HomeKit.canAdd(m)) return undefined;
    return application.addComponent({ type: "homekit" }, oParent);
}
