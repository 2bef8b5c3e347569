// A knx3 group-address pair with a DPT whose payload fields are bound to components of their own.
function onInitComponent(oComponent) {
    if (typeof onInitMainframeComponent === "function") onInitMainframeComponent(oComponent);
    oComponent.addParamVal("name", _D("KNX Datapoint") + " " + oComponent.UId);
    oComponent.addParamVal("ZELUIStyle", "noUI");
    oComponent.addParamVal("viewmodelist", [0, 3]);
    oComponent.addParamVal("knx3/write-address", "//");
    oComponent.addParamVal("knx3/feedback-address", "//");
    oComponent.addParamVal("knx3/dpt", "");
    oComponent.addParamVal("knx3/params-group", "");
    oComponent.addParamVal("knx3/params-group_uuid", "");
    jQuery.knxAddressSettings.seedDefaults(oComponent);
    if (typeof componentPanels !== "undefined" && componentPanels) {
        oComponent.updateCustomData = componentPanels.customDataHook({ uid: "knxDatapoint", plugin: "knxDatapoint" });
    }
}
