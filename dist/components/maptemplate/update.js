// Map template: the size fields, then the template's own rows (components/maptemplate/components/MapTemplatePanel.js).
function onInitComponent(data) {
    TypeKit.panelInit(data, "interfacedesign", "maptemplate");
    MapTemplatePanel.init(data);
}
function onUpdateComponent(data) {
    TypeKit.panelUpdate(data, "interfacedesign", "maptemplate");
    MapTemplatePanel.update(data);
}
function onUpdate_protocol(strProtocol, data) { return TypeKit.updateProtocol(strProtocol, data, "interfacedesign", "maptemplate"); }
function onGuiChangeGateway(sender, gateway, data) { TypeKit.changeGateway(sender, gateway, data, "interfacedesign", "maptemplate"); }
