// Gateway panel script: the field handlers, the device-type sub-sections and the steps each protocol
// runs once the fields are filled. Evaluated at every load of the panel; it reaches the panel through
// the page's gatewayPanel and never logs a parameter's value.

// Device type -> what its choice writes: fixed values, or the remembered per-type keys copied to the
// generic ones.
var GW_DEVICE_TYPES = {
    knx: {
        Tessaro: { copy: [["knx/Tessaro_address", "knx/address"], ["knx/Tessaro_port", "knx/port"], ["knx/Tessaro_readinterval", "knx/readinterval"]] },
        LUMITRAX: { copy: [["knx/Tessaro_address", "knx/address"], ["knx/Tessaro_port", "knx/port"], ["knx/Tessaro_readinterval", "knx/readinterval"]] },
        TessaroPlus: { fixed: [["knx/address", "127.0.0.1"], ["knx/TCP_address", "127.0.0.1"], ["knx/port", "3671"], ["knx/TCP_port", "3671"]],
            copy: [["knx/TCP_readinterval", "knx/readinterval"]] },
        TCP: { copy: [["knx/TCP_address", "knx/address"], ["knx/TCP_port", "knx/port"], ["knx/TCP_readinterval", "knx/readinterval"]] },
        SERIAL: { copy: [["knx/SERIAL_address", "knx/address"], ["knx/SERIAL_port", "knx/port"], ["knx/SERIAL_readinterval", "knx/readinterval"]] }
    },
    modbusrtutcp: {
        TessaroA: { fixed: [["modbusrtutcp/address", "/dev/ttyUSB0"]], serial: true },
        TessaroB: { fixed: [["modbusrtutcp/address", "/dev/ttyUSB1"]], serial: true },
        SERIAL: { copy: [["modbusrtutcp/address_SERIAL", "modbusrtutcp/address"]], serial: true },
        TCP: { copy: [["modbusrtutcp/address_TCP", "modbusrtutcp/address"]] }
    },
    only: {
        Tessaro: { fixed: [["only/address", "/dev/ttyUSB0"]], serial: true },
        SERIAL: { copy: [["only/address_SERIAL", "only/address"]], serial: true },
        TCP: { copy: [["only/address_TCP", "only/address"]] }
    }
};
var GW_DEVICE_AREA = { knx: "knx", knx2: "knx", vimar: "knx", modbusrtutcp: "modbusrtutcp", modbusrtu2: "modbusrtutcp",
    modbusrtuslave: "modbusrtutcp", only: "only" };
// The check boxes that enable their dependent fields while ticked.
var GW_ENABLES = { "http/authenticate": ["http/user", "http/password"], "mqtt-broker/use_user_and_password": ["mqtt-broker/user", "mqtt-broker/password"],
    "elmo/authentication": ["elmo/authentication_user", "elmo/authentication_password"], "satel/has_code_prefix": ["satel/user_code_prefix"] };
var GW_TRUE = /^(true|1|yes|on)$/i;

function gwNode() {
    var node = gatewayPanel.node;
    if (!node) console.log("Any gateway is selected");
    return node;
}

function gwValue(key) { var n = gatewayPanel.node; return n ? n.data.getParamVal(key) : undefined; }
function gwOn(v) { return v === true || v === 1 || v === "1" || v === "true"; }
function gwSection() { return gatewayPanel.$container().find(".protocols:not([hidden])"); }
function gwField(key) { return gatewayPanel.$container().find('[zel-manager-id="' + key + '"]'); }
function gwRows(id) { return gwSection().find('[zel-gw-row="' + id + '"]'); }

function gwWrite(key, value) { return gatewayPanel.setParameter(key, value); }

// Adds the missing keys (with their values) and shows them in the fields.
function gwAddMissing(pairs) {
    var gw = gatewayPanel.gateway();
    pairs.forEach(function (kv) {
        var v = gw.getParamVal(kv[0]);
        if (v === undefined || v === null) gwWrite(kv[0], kv[1]);
    });
}

// The defaults of an area, from a gateway freshly initialised.
function gwAreaDefaults(area) {
    var fresh = gatewayPanel.env.defaults ? gatewayPanel.env.defaults() : undefined;
    if (!fresh) return [];
    var data = fresh.getData();
    return Object.keys(data).filter(function (k) { return k.indexOf(area + "/") === 0; }).map(function (k) { return [k, data[k]]; });
}

// ---- field handlers ----------------------------------------------------------------------------

function setGwName(field) {
    if (!gwNode()) return;
    gatewayPanel.setName(String(field.value));
}

function checkGwName(field) {
    if (!gwNode()) return;
    if (String(field.value).trim() !== "") return;
    field.value = _D("Untitled");
    gatewayPanel.setName(field.value);
}

function setGatewayDropDown(field) {
    if (!gwNode()) return;
    gatewayPanel.setProtocol(String(field.value));
}

// A masked field keeps its blanks: they are part of a password.
function setGwParameter(field, key1, key2) {
    if (!gwNode()) return;
    var value = field.type === "password" ? String(field.value) : String(field.value).trim();
    var key = field.getAttribute("zel-manager-id");
    gwWrite(key, value);
    if (key1) gwWrite(key1, value);
    if (key2) gwWrite(key2, value);
    if (key === "knx3/knxdIndividualAddress") gwMarkIndividualAddress();
}

function setGwFlags(field) {
    if (!gwNode()) return;
    gwWrite(field.getAttribute("zel-manager-id"), field.checked ? 1 : 0);
    gwShowRows();
}

function setGwCheckBox(field) {
    if (!gwNode()) return;
    gwWrite(field.getAttribute("zel-manager-id"), !!field.checked);
    gwShowRows();
}

// Check boxes whose parameter the server reads as the text "true" or "false" (OCPP).
function setGwTextFlag(field) {
    if (!gwNode()) return;
    gwWrite(field.getAttribute("zel-manager-id"), field.checked ? "true" : "false");
    gwShowRows();
}

function gwFlagHandler(field) {
    if (!gwNode()) return;
    gwWrite(field.getAttribute("zel-manager-id"), !!field.checked);
    gwEnableDependents();
}
function setHttpFlags(field) { gwFlagHandler(field); }
function setMqttBrokerFlags(field) { gwFlagHandler(field); }
function setElmoFlags(field) { gwFlagHandler(field); }
function setSatelFlags(field) { gwFlagHandler(field); }

function gwIntSelect(field) {
    if (!gwNode()) return;
    var n = parseInt(field.value, 10);
    gwWrite(field.getAttribute("zel-manager-id"), isNaN(n) ? field.value : n);
    gwShowRows();
}
function setDropDown(field) { gwIntSelect(field); }
function setMqttQos(field) { gwIntSelect(field); }
function setModbusBytesOrderDropDown(field) { gwIntSelect(field); }
function setHttpRequestDropDown(field) { gwIntSelect(field); }
function setHttpAuthenticationDropDown(field) { gwIntSelect(field); }
function setSerialRawDropDown(field) { gwIntSelect(field); }
function setCorvaneChecksumDropDown(field) { gwIntSelect(field); }

function gwTextSelect(field) {
    if (!gwNode()) return;
    gwWrite(field.getAttribute("zel-manager-id"), String(field.value));
    gwShowRows();
}
function setSerialRs485RawDropDown(field) { gwTextSelect(field); }
function setMqttType(field) { gwTextSelect(field); }
function setInfluxConnection(field) { gwTextSelect(field); }
function setBacnetClientType(field) { gwTextSelect(field); }
function setGwSelect(field) { gwTextSelect(field); }

// A device type: its fixed values or its remembered ones become the generic keys.
function setGwDeviceType(field) {
    if (!gwNode()) return;
    var key = field.getAttribute("zel-manager-id"), area = key.split("/")[0], type = String(field.value);
    gwWrite(key, type);
    var rule = (GW_DEVICE_TYPES[area] || {})[type];
    if (rule) {
        (rule.fixed || []).forEach(function (kv) { gwWrite(kv[0], kv[1]); });
        (rule.copy || []).forEach(function (kv) { var v = gwValue(kv[0]); if (v !== undefined) gwWrite(kv[1], v); });
    }
    gatewayPanel.fill(gwSection());
    gwShowRows();
}

// ---- visibility ---------------------------------------------------------------------------------

function gwShowDevice(area) {
    var $s = gwSection(), type = gwValue(area + "/devicetype");
    $s.find("[zel-gw-device]").each(function () { $(this).prop("hidden", $(this).attr("zel-gw-device") !== type); });
    var rule = (GW_DEVICE_TYPES[area] || {})[type];
    $s.find("[zel-gw-serial]").prop("hidden", !(rule && rule.serial));
}

function gwEnableDependents() {
    Object.keys(GW_ENABLES).forEach(function (flag) {
        var on = gwOn(gwValue(flag));
        GW_ENABLES[flag].forEach(function (k) { gwField(k).prop("disabled", !on); });
    });
}

function gwMarkIndividualAddress() {
    var $f = gwField("knx3/knxdIndividualAddress");
    $f.toggleClass("zm-invalid", String($f.val() || "").trim() === "");
}

// Rows shown by the stored values of the current protocol.
function gwShowRows() {
    var gw = gatewayPanel.gateway();
    if (!gw) return;
    var p = gw.getProtocol(), v = function (k) { return gw.getParamVal(k); };
    if (GW_DEVICE_AREA[p]) gwShowDevice(GW_DEVICE_AREA[p]);
    switch (p) {
        case "knx3":
            gwRows("knx3-address").prop("hidden", String(v("knx3/remote")) !== "1");
            gwRows("knx3-keyring").prop("hidden", !gwOn(v("knx3/secure")));
            gwField("knx3/secure").prop("checked", gwOn(v("knx3/secure")));
            gwMarkIndividualAddress();
            break;
        case "http":
        case "http2":
            gwRows("http-user").prop("hidden", String(v("http/authentication")) === "0");
            break;
        case "zigbee3":
            gwRows("zigbee-remote").prop("hidden", !gwOn(v("zigbee/remote")));
            break;
        case "matter":
            gwRows("matter-remote").prop("hidden", !gwOn(v("matter/remote")));
            break;
        case "snmp":
            var version = String(v("snmp/version"));
            gwRows("snmp-community").prop("hidden", version === "3");
            gwRows("snmp-user").prop("hidden", !(version === "3" || version === "auto"));
            gwRows("snmp-traps").prop("hidden", !gwOn(v("snmp/traps")));
            break;
        case "bacnet_client":
            gwRows("bacnet-ip").prop("hidden", v("bacnet/type") !== "IP");
            gwRows("bacnet-mstp").prop("hidden", v("bacnet/type") === "IP");
            break;
        default:
    }
    gwEnableDependents();
}

// ---- the protocol steps ---------------------------------------------------------------------------

// OCPP projects from before the authorisation mode: derived from the older keys.
function gwOcppAuthMode(gw) {
    var accept = gw.getParamVal("ocpp/acceptUnknownTokens");
    var text = accept === undefined || accept === null ? "" : String(accept).trim();
    if (GW_TRUE.test(text) || accept === true) return "any";
    var tokens = String(gw.getParamVal("ocpp/idTokens") || "").split(/\r?\n/).some(function (line) {
        var l = line.trim();
        return l !== "" && l.charAt(0) !== "#";
    });
    if (tokens) return "listed";
    if (text !== "") return "none";
    return "any";
}

function onUpdateGateway(oGateway) {
    if (typeof Gateway !== "function" || !(oGateway instanceof Gateway)) throw new Error("oComponent is not a Component instance");
    var gw = oGateway, p = gw.getProtocol();
    var $s = gwSection();
    switch (p) {
        case "knx3":
            var keyring = gw.getParamVal("knx3/keysFile");
            gwAddMissing([["knx3/remote", 0], ["knx3/secure", keyring ? 1 : 0]]);
            break;
        case "assaabloy":
            gwField("assaabloy/port").prop("readonly", true);
            break;
        case "broadlinkir":
            gwAddMissing([["broadlinkir/name", ""], ["broadlinkir/ip", ""], ["broadlinkir/mac", ""], ["broadlinkir/codes", "[]"]]);
            break;
        case "zigbee3":
            if (gw.getParamVal("zigbee/remote") === undefined) {
                var a = gw.getParamVal("zigbee/address");
                a = a === undefined || a === null ? "127.0.0.1" : String(a).trim();
                gwWrite("zigbee/remote", a !== "127.0.0.1" && a !== "localhost" ? 1 : 0);
            }
            break;
        case "matter":
            gwAddMissing([["matter/ip", "127.0.0.1"], ["matter/port", "8051"], ["matter/qr", ""], ["matter/pairingCode", ""],
                ["matter/apiKey", ""], ["matter/remote", 0]]);
            break;
        case "snmp":
            gwAddMissing(gwAreaDefaults("snmp"));
            break;
        case "ocpp":
            var mode = gw.getParamVal("ocpp/authMode");
            if (mode === undefined || mode === null || String(mode).trim() === "") gwWrite("ocpp/authMode", gwOcppAuthMode(gw));
            gwAddMissing(gwAreaDefaults("ocpp"));
            break;
        case "tecnoalarm":
            gwTecnoalarmSettings(gw);
            break;
        default:
    }
    if (p === "satel" || p === "satel2" || p === "tecnoalarm") gwUserBindings(p);
    gatewayPanel.fill($s);
    gwShowRows();
}

// ---- Satel and Tecnoalarm ----------------------------------------------------------------------

var GW_USER_BINDINGS = {
    satel: [["Info component", "info", "satelInfoComponent"], ["Command feedback", "combo", "satelCommandFeedback"]],
    tecnoalarm: [["PIN component", "info", "tecnoalarmPinComponent"]]
};

function gwUserBindings(protocol) {
    var $box = gwSection().find('[zel-gw-role="user_components_container"]').empty();
    var spec = GW_USER_BINDINGS[protocol === "tecnoalarm" ? "tecnoalarm" : "satel"];
    var m = gatewayPanel.env.model(), app = gatewayPanel.env.app;
    var ns = GatewayPanel.NS;
    m.getUsers().forEach(function (userNode) {
        var user = userNode.data;
        var $block = $('<div class="gw-user">').appendTo($box);
        $("<div class=\"gw-user-name\">").text(_D("User: ") + String(user.getName())).appendTo($block);
        spec.forEach(function (b) {
            var $sel = $("<select>").attr("zel-gw-user-key", b[2]);
            $("<option>").val("None").text(_D("None")).appendTo($sel);
            (app ? app.getComponentsByType(b[1]) : []).forEach(function (n) {
                $("<option>").val(String(n.data.UId)).text(String(n.data.getParamVal("name"))).appendTo($sel);
            });
            var stored = user.getParamVal(b[2]);
            $sel.val(stored === undefined || stored === null || stored === "" ? "None" : String(stored));
            if ($sel.val() === null) $sel.val("None");
            $sel.on("change" + ns, function () {
                var value = $sel.val();
                $.publish(Topics.of(Topics.MODEL_USER_PARAMETER, user.id), [userNode, b[2], value]);
                if (user.getParamVal(b[2]) !== value) user.setParamVal(b[2], value);
                $.publish(Topics.of(Topics.VIEW_USER_PARAMETER, user.id), [userNode, b[2], value]);
            });
            $('<div class="zm-field gw-row">').append($("<label>").text(_D(b[0])), $sel).appendTo($block);
        });
    });
}

var GW_TECNOALARM_FIELDS = [["Versione centrale", "version"], ["IP", "ip"], ["Port", "port"], ["Supervisor pin", "supervisor-pin", true],
    ["Passphrase", "passphrase", true]];

function gwTecnoalarmSettings(gw) {
    var $box = gwSection().find('[zel-gw-role="tecnoalarm_settings"]').empty();
    var doc;
    try {
        doc = JSON.parse(String(gw.getParamVal("tecnoalarm/default") || "{}"));
    } catch (e) {
        console.error("Invalid tecnoalarm gateway json!");
        return;
    }
    if (!doc || typeof doc !== "object" || Array.isArray(doc)) { console.error("Invalid tecnoalarm gateway json!"); return; }
    var c = doc.centrale;
    if (!c || typeof c !== "object" || !Object.keys(c).length) return;
    var store = function (key, value) {
        c[key] = value;
        gwWrite("tecnoalarm/default", JSON.stringify(doc));
    };
    var ns = GatewayPanel.NS;
    $("<h5>").text(_D("Tecnoalarm settings")).appendTo($box);
    var $type = $("<select>");
    var types = gatewayPanel.env.readJSON ? gatewayPanel.env.readJSON("declarations/tecnoalarm/centrale_types.json") : undefined;
    (Array.isArray(types) ? types : []).forEach(function (t) {
        var name = t && typeof t === "object" ? (t.name !== undefined ? t.name : t.label) : t;
        if (name !== undefined) $("<option>").val(String(name)).text(String(name)).appendTo($type);
    });
    if (c.tipo !== undefined) $type.val(String(c.tipo));
    $type.on("change" + ns, function () { store("tipo", $type.val()); });
    $('<div class="zm-field gw-row">').append($("<label>").text(_D("Tipo centrale")), $type).appendTo($box);
    GW_TECNOALARM_FIELDS.forEach(function (f) {
        var $in = $("<input>").attr("type", f[2] ? "password" : "text").attr("autocomplete", "off");
        $in.val(c[f[1]] === undefined || c[f[1]] === null ? "" : String(c[f[1]]));
        $in.on("input" + ns, function () { store(f[1], f[2] ? String($in.val()) : String($in.val()).trim()); });
        $('<div class="zm-field gw-row">').append($("<label>").text(_D(f[0])), $in).appendTo($box);
    });
}

// ---- binding ----------------------------------------------------------------------------------------

// Called once the panel's html is in place: every field gets its handler.
function onLoadGatewayPanel(panel, $c) {
    var ns = GatewayPanel.NS;
    // a section whose area is another protocol's shows a copy of that section's fields
    $c.find("[zel-gw-fields-of]").each(function () {
        var $from = $c.find('.protocols[zel-manager-protocol="' + this.getAttribute("zel-gw-fields-of") + '"]');
        $(this).append($from.children().clone());
    });
    $c.find('[zel-gw-role="name"]').on("input" + ns, function () { setGwName(this); })
        .on("blur" + ns, function () { checkGwName(this); });
    $c.find('[zel-gw-role="protocol"]').on("change" + ns, function () { setGatewayDropDown(this); });
    $c.find('[zel-gw-role="enabled"]').on("change" + ns, function () { setGwCheckBox(this); });
    $c.find("[zel-gw-handler]").each(function () {
        var field = this, fn = window[field.getAttribute("zel-gw-handler")];
        if (typeof fn !== "function") { console.warn("gateway: no handler " + field.getAttribute("zel-gw-handler")); return; }
        var typed = field.tagName === "TEXTAREA" || (field.tagName === "INPUT" && field.type !== "checkbox");
        $(field).on((typed ? "input" : "change") + ns, function () {
            fn(field, field.getAttribute("zel-gw-key1") || undefined, field.getAttribute("zel-gw-key2") || undefined);
        });
    });
    $c.find("[zel-gw-action]").on("click" + ns, function () {
        var node = gatewayPanel.node;
        if (!node) { console.log("Any gateway is selected"); return; }
        panel.env.requests.refreshComponents(node);
    });
}
