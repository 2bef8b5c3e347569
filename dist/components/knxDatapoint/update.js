// KNX datapoint panel: the two group addresses with their settings, the DPT and its field bindings.
function onInitComponent(data) {
    onUpdate_mainframe(data);
}

function onUpdateComponent(data) {
    var c = data.node(), $p = data.$properties(), ns = ".knxdatapoint";
    var table = componentPanels.env.bindings();
    $p.find(".knxdp-address").each(function () {
        var $a = $(this), key = $a.attr("zel-manager-id");
        var v = c.getParamVal(key);
        $a.knxAddress({ id: key, value: v === undefined || v === "//" ? "//" : String(v), change: function (text) {
            componentPanels.setParameter(c, key, text);
            componentPanels.refreshCustomData(c);
        } });
    });
    $p.find('[zel-manager-protocol="knx3"]').knxAddressSettings(c);
    var $dpt = $p.find(".knxdp-dpt").empty();
    KnxDataPoints.dptOptions(table).forEach(function (o) {
        $("<option>").val(o.value).text(o.value === "" ? _D(o.text) : o.text).appendTo($dpt);
    });
    var stored = c.getParamVal("knx3/dpt") || "";
    if (stored !== "" && !Object.prototype.hasOwnProperty.call(table, stored)) {
        console.warn("unknown DPT");
        $dpt.val(null);
    } else {
        $dpt.val(stored);
    }
    $p.find(".knxdp-dpt-filter").on("input" + ns, function () {
        var q = String($(this).val()).toLowerCase();
        $dpt.children("option").each(function () {
            var $o = $(this);
            $o.prop("hidden", q !== "" && $o.val() !== "" && $o.text().toLowerCase().indexOf(q) < 0);
        });
    });
    $dpt.on("change" + ns, function () {
        KnxDataPoints.changeDpt(c, table, $dpt.val() || "");
        knxDatapointFields(data, table);
        componentPanels.refreshCustomData(c);
    });
    $p.find(".knxdp-create").on("click" + ns, function () {
        var node = zelManager.getComponentByUid(c.UId);
        var made = node ? componentPanels.createDatapointComponents(node) : [];
        if (typeof made === "string") { componentPanels.env.alert(made); return; }

        knxDatapointFields(data, table);
    });
    knxDatapointFields(data, table);
}

// The field table: one row per field of the stored DPT, each bound to a component of the field's type.
function knxDatapointFields(data, table) {
    var c = data.node(), $p = data.$properties();
    var rows = KnxDataPoints.fieldRows(c, table);
    var $table = $p.find(".knxdp-fields").prop("hidden", rows.length === 0);
    var $body = $table.find("tbody");
    componentPanels.destroyWidgets($body);
    $body.empty();
    rows.forEach(function (r) {
        var $cell = $("<td>");
        $("<tr>").append($("<td>").text(r.id), $cell).appendTo($body);
        if (!r.type) {
            $("<select disabled>").append($("<option>").val("None").text(_D("None"))).appendTo($cell);
            return;
        }
        componentsDropDownSelector(function (field, comp, key, value) {
            var old = comp.getParamVal(key);
            if (old === value || (value === "None" && (old === undefined || old === ""))) return;
            componentPanels.setParameter(comp, key, value);
            componentPanels.refreshCustomData(comp);
        }, $cell, { uid: r.key, type: r.type });
    });
}
