// Map template: the described defaults, its icon, and the hooks over its layout
// (components/maptemplate/components/MapTemplateLayout.js).
function onInitComponent(oComponent) {
    TypeKit.init(oComponent, "interfacedesign", "maptemplate", defaultIcons);
    var icon = templateIcon();
    if (icon) oComponent.addParamVal("icons", [icon]);
    oComponent.updateCustomData = function () { mapTemplateCustomData(this); };
    oComponent.toPemu = function (converter, widgetId) {
        return MapTemplateLayout.toPemu(this, converter, widgetId, mapTemplateExportEnv(converter));
    };
}

// Column 4, row 0 of the sheet "ZELIcons 2", when the skin has that sheet.
function templateIcon() {
    var m = typeof zelManager !== "undefined" ? zelManager : undefined;
    var sheets = m && m.skin && Array.isArray(m.skin.IconsPan) ? m.skin.IconsPan : [];
    var sheet = sheets.filter(function (s) { return s && s.id === "ZELIcons 2"; })[0];
    if (!sheet || typeof Icon === "undefined") return undefined;
    var w = Number(sheet.iconsWidth) || 100;
    return Icon.create({ status: 0, iconsPanId: sheet.id, srcId: sheet.id, enableColors: false, position: { x: -4 * w, y: 0 } }, sheet);
}

function mapTemplateCustomData(c) {
    var text = MapTemplateLayout.customData(c);
    c.setParamVal("customData", "");
    c.setParamVal("customData", text);
    if (typeof ComponentPanels === "function" && typeof zelDesk !== "undefined" && zelDesk && typeof zelDesk.sendParameterValue === "function") {
        zelDesk.sendParameterValue(ComponentPanels.TUNNEL_UID, "string", ComponentPanels.tunnelRequest(c, text));
    }
    if (typeof jQuery !== "undefined" && typeof window !== "undefined" && window._COMPONENT_ === c) {
        jQuery("#componentproperties").find("[zel-manager-role=\"custom-data\"]").val(text);
    }
}

// Pictures of the layout go to the project's img/templates folder as PNG files named by digest.
function mapTemplateExportEnv(converter) {
    return {
        digest: function (text) { return converter.md5(text); },
        write: function (path, base64) {
            if (typeof zelDesk === "undefined" || !zelDesk) return;
            var present = false;
            try {
                var dir = path.slice(0, path.lastIndexOf("/")), name = path.slice(path.lastIndexOf("/") + 1);
                var list = JSON.parse(zelDesk.fileList(dir) || "[]");
                present = Array.isArray(list) && list.some(function (e) { return e && e.name === name; });
            } catch (e) { present = false; }
            if (present) return;
            var root = String(zelDesk.applicationPath() || "") + "/data/";
            zelDesk.writeFileAbsoluteFromBase64(root + path.replace(/^\.\.\//, ""), base64);
        }
    };
}
