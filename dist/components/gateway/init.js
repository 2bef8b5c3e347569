// Gateway initialisation: every gateway carries the defaults of every protocol area, so that switching
// its protocol finds values in place; old address forms are moved to the keys the panels read.
// Read and evaluated each time a gateway is added; the caller applies the given values afterwards.
// Password, PIN and key fields stay empty until the user enters them; nothing here logs a value.
function onInitGateway(oGateway, oParam) {
    if (typeof Gateway !== "function" || !(oGateway instanceof Gateway)) throw new Error("oGateway is not a Gateway instance");
    var given = oParam && typeof oParam === "object" ? oParam : {};
    var tr = typeof _D === "function" ? _D : function (t) { return t; };

    // Area -> [key, value] in the order the gateway record keeps them.
    var AREAS = [
        ["knx", [["UID", "127.0.0.1"], ["broker", "3671"], ["devicetype", "TCP"], ["address", "/dev/ttyS1"],
            ["port", "15.15.250"], ["readinterval", 250], ["nat", false], ["virtual", false],
            ["Tessaro_address", "/dev/ttyS1"], ["Tessaro_port", "15.15.250"], ["Tessaro_readinterval", 250],
            ["Tessaro_physical_address", "15.15.250"], ["Tessaro_client_address", "15.15.251"],
            ["TCP_address", "0.0.0.0"], ["TCP_port", "3671"], ["TCP_readinterval", "250"],
            ["SERIAL_address", "/dev/ttyS1"], ["SERIAL_port", "15.15.250"], ["SERIAL_readinterval", 250]]],
        ["knx3", [["hostIp", "127.0.0.1"], ["hostPort", "9999"], ["knxdIp", "127.0.0.1"], ["knxdPort", "3671"],
            ["knxdIndividualAddress", "15.15.240"], ["keysFile", ""], ["keyring-password", ""], ["remote", 0], ["secure", 0]]],
        ["zel", [["address", "0.0.0.0"], ["port", 18000], ["login", "admin"], ["password", ""]]],
        ["bticino", [["address", "0.0.0.0"], ["port", 20000], ["readinterval", 250], ["password", ""]]],
        ["corvane", [["address", "0.0.0.0"], ["port", 10001], ["device-gid", 1]]],
        ["corvanenubrafree", [["address", "0.0.0.0"], ["port", 10001], ["readinterval", 500], ["timeout", 1000],
            ["timeoutcrcerror", 5000], ["waitfailed", 500], ["retrytimes", 2], ["waitsuccess", 0],
            ["checksumversion", 1], ["removeecho", 0]]],
        ["datagram", [["address", "0.0.0.0"], ["port", 21000]]],
        ["tcp", [["address", "0.0.0.0"], ["port", 80], ["connection_timeout", 2500], ["timeout", 1000]]],
        ["http", [["address", "0.0.0.0"], ["port", 80], ["request", 0], ["timeout", 1], ["authenticate", false],
            ["user", ""], ["password", ""], ["authentication", "0"]]],
        ["enocean", [["address", "/dev/ttyUSB0"], ["port", 0], ["readinterval", 500], ["timeout", 1000],
            ["timeoutcrcerror", 2500], ["waitfailed", 250], ["waitsuccess", 0]]],
        ["zwave", [["address", "/dev/ttyS2"], ["waitfailed", 500], ["waitsuccess", 50]]],
        ["zigbee", [["address", "127.0.0.1"], ["port", "1883"], ["remote", 0]]],
        ["modbustcp", [["address", "0.0.0.0"], ["port", 502], ["connection_timeout", 10000], ["readinterval", 500],
            ["timeout", 3000], ["timeoutcrcerror", 5000], ["waitfailed", 500], ["waitsuccess", 0], ["bytesorder", 1], ["plc", 0]]],
        ["modbus", [["UID", "MyProject"]]],
        ["modbusrtutcp", [["devicetype", "TessaroA"], ["address", "/dev/ttyUSB0"], ["address_TCP", "0.0.0.0"],
            ["address_SERIAL", "/dev/ttyUSB0"], ["port", 502], ["asciitransform", 0], ["connection_timeout", 10000],
            ["readinterval", 500], ["timeout", 3000], ["timeoutcrcerror", 5000], ["waitfailed", 500], ["waitsuccess", 0],
            ["bytesorder", 1], ["removeecho", 0], ["serial_speed", 9600], ["serial_bits", 8], ["serial_parity", 0],
            ["serial_stop_bits", 0], ["serial_flow_control", 0], ["plc", 0]]],
        ["elmo", [["address", "0.0.0.0"], ["port", 10001], ["uid", 1], ["authentication", false],
            ["authentication_user", "0"], ["authentication_password", ""], ["readinterval", 500],
            ["connection_timeout", 10000], ["timeout", 3000], ["timeoutcrcerror", 5000], ["waitfailed", 500],
            ["retryiffail", 0], ["waitsuccess", 0]]],
        ["smartintego", [["address", "0.0.0.0"], ["port", 2101], ["timeout", 2500], ["retrytimes", 3], ["id", 256],
            ["use_ac", false], ["white-list-file", "sv-white-list.xml"]]],
        ["syncmaster", [["address", "0.0.0.0"], ["port", 1515], ["deviceID", 0], ["device_end_ID", 0],
            ["readinterval", 1500], ["timeout", 2500]]],
        ["halvecsimpleserial", [["address", "/dev/ttyUSB0"], ["port", 0], ["readinterval", 500], ["timeout", 1000],
            ["timeoutcrcerror", 2500], ["waitfailed", 250], ["retryiffail", 0], ["waitsuccess", 0]]],
        ["halvecudp", [["address", "0.0.0.0"], ["port", 20000], ["readinterval", 5000], ["timeout", 500],
            ["waitfailed", 100], ["retryiffail", 3]]],
        ["halvecdataserver", [["address", ""], ["port", 19000], ["timeout", 1000]]],
        ["clicksend", [["username", ""], ["apikey", ""]]],
        ["serialraw", [["address", "/dev/ttyUSB0"], ["serial_speed", 9600], ["serial_bits", 8], ["serial_parity", 0],
            ["serial_stop_bits", 0], ["serial_flow_control", 0]]],
        ["serialRs485", [["address", "/dev/ttyUSB0"], ["serial_speed", 9600], ["serial_bits", 8], ["serial_parity", "None"],
            ["serial_stop_bits", 0], ["serial_flow_control", "None"]]],
        ["routeros", [["address", "0.0.0.0"], ["port", 8728], ["user", "admin"], ["password", ""], ["timeout", 1000],
            ["connection_timeout", 5000], ["pre_v_6_43", true]]],
        ["halvecac", [["safe_access", true], ["db", "ac.ardo"]]],
        ["assaabloy", [["address", ""], ["port", 9999], ["use_ac", false]]],
        ["only", [["devicetype", "SERIAL"], ["address_TCP", "0.0.0.0"], ["address_SERIAL", "/dev/ttyRS485-B"],
            ["address", "/dev/ttyEXT-USB"], ["port", 2000], ["serial_speed", 38400], ["serial_bits", 8], ["serial_parity", 0],
            ["serial_stop_bits", 0], ["serial_flow_control", 0], ["connection_timeout", 10000], ["readinterval", 250],
            ["timeout", 1000], ["timeoutcrcerror", 5000], ["waitfailed", 500], ["retrytimes", 2], ["waitsuccess", 250]]],
        ["mqtt-broker", [["type", "client"], ["client_id", "mqtt-client"], ["address", "0.0.0.0"], ["topic_error", ""],
            ["port", 1883], ["keep_alive", 30], ["qos", 0], ["topic_prefix", ""], ["use_user_and_password", false],
            ["user", ""], ["password", ""], ["certca", ""], ["certcrt", ""], ["certkey", ""]]],
        ["influxdb", [["connection", "udp"], ["address", "0.0.0.0"], ["port", 8089], ["db", ""]]],
        ["influxdb2", [["connection", "tcp"], ["address", "0.0.0.0"], ["port", 8086], ["db", ""], ["token", ""], ["organization", ""]]],
        ["satel", [["address", "0.0.0.0"], ["port", 7094], ["connection_timeout", 10000], ["timeoutcrcerror", 5000],
            ["timeout", 6000], ["readinterval", 250], ["waitfailed", 0], ["waitsuccess", 0], ["retrytimes", 3],
            ["user_code", ""], ["has_code_prefix", false], ["user_code_prefix", "1"]]],
        ["lutronra2s", [["address", "0.0.0.0"], ["port", 23], ["user", "lutron"], ["password", ""], ["readinterval", 250]]],
        ["osc", [["address", "0.0.0.0"], ["port", 8000], ["repeat", 3]]],
        ["artnet", [["address", "0.0.0.0"], ["port", 6454], ["repeat", 3]]],
        ["tecnoalarm", [["default", "{}"]]],
        ["avs", [["ip", ""], ["port", 8080], ["deviceId", ""], ["userPin", ""], ["useDigestAuth", true]]],
        ["ksenia", [["host", ""], ["port", 443], ["ssl", true], ["supervisor", true], ["userPin", ""], ["mac", ""]]],
        ["aidoo_pro", [["ip", "192.168.1.1"], ["port", "3000"], ["zones", "1"], ["device_type", ""]]],
        ["lg", [["address", "0.0.0.0"], ["mac", "00:00:00:00:00:00"]]],
        ["sony", [["ip", "0.0.0.0"], ["mac", ""], ["passkey", ""]]],
        ["apple", [["ip", "0.0.0.0"], ["port", "49152"], ["name", ""]]],
        ["samsung", [["ip", "0.0.0.0"], ["port", "8002"], ["name", ""]]],
        ["denonavr", [["address", "0.0.0.0"], ["port", "23"], ["protocol", "telnet"]]],
        ["dahua", [["ip", "0.0.0.0"], ["port", "80"], ["username", "admin"], ["password", ""], ["keepAlive", "20000"],
            ["respTimeout", "3000"]]],
        ["hykon", [["ip", "0.0.0.0"], ["port", "80"], ["username", "admin"], ["password", ""], ["respTimeout", "5000"],
            ["listenPort", "12010"], ["listenIp", ""]]],
        ["hikvision", [["ip", "0.0.0.0"], ["port", "80"], ["username", "admin"], ["password", ""], ["keepAlive", "20000"],
            ["respTimeout", "3000"], ["auth", 1]]],
        ["bacnet", [["type", "IP"], ["timeout", 3000], ["retries", 3], ["port", 47808], ["useExclusivePort", false],
            ["dontFragment", false], ["maxPayload", 1472], ["localEndpointIp", ""], ["portName", "/dev/ttyEXT-USB"],
            ["baudRate", 38400], ["sourceAddress", -1], ["maxMaster", 127], ["maxInfoFrames", 1]]],
        ["global_cache", [["address", "0.0.0.0"], ["port", 4998], ["ir_module", ""], ["ir_port", ""]]],
        ["broadlinkir", [["name", ""], ["ip", ""], ["mac", ""], ["codes", "[]"]]],
        ["rako", [["ip", "0.0.0.0"], ["port", "9762"]]],
        ["matter", [["ip", "127.0.0.1"], ["port", "8051"], ["apiKey", ""], ["remote", 0], ["qr", ""], ["pairingCode", ""],
            ["treeData", function () { return { matterUuid: ZelIds.uuid4(), items: [] }; }]]],
        ["snmp", [["name", ""], ["ip", ""], ["port", "161"], ["version", "auto"], ["community", "public"],
            ["writeCommunity", "public"], ["user", ""], ["authProtocol", "SHA"], ["authKey", ""], ["privProtocol", "AES"],
            ["privKey", ""], ["context", ""], ["pollInterval", "30"], ["timeout", "5"], ["retries", "2"],
            ["walkEnterprises", 1], ["traps", 0], ["trapPort", "162"], ["mibFile", ""]]],
        ["ocpp", [["name", ""], ["port", "9000"], ["bindAddress", "0.0.0.0"], ["path", "/ocpp"], ["versions", "2.1"],
            ["securityProfile", "1"], ["basicAuthPassword", ""], ["tlsCertPfx", ""], ["tlsCertPfxPassword", ""],
            ["clientCaPem", ""], ["clientCertThumbprints", ""], ["acceptAnyClientCert", "false"], ["stations", ""],
            ["allowUnknown", "false"], ["maxStations", "256"], ["authMode", "any"], ["idTokens", ""], ["heartbeat", "60"],
            ["commandTimeout", "30"], ["meterValueInterval", "60"]]]
    ];

    if (oGateway.getName() === undefined) oGateway.setName(tr("New gateway"));
    if (oGateway.getProtocol() === undefined) oGateway.setProtocol("knx");
    oGateway.addParamVal("enabled", true);
    AREAS.forEach(function (area) {
        area[1].forEach(function (kv) {
            oGateway.addParamVal(area[0] + "/" + kv[0], typeof kv[1] === "function" ? kv[1]() : kv[1]);
        });
    });

    // Old projects kept a single address per protocol; the panels read it from the per-device keys.
    var protocol = given.protocol;
    var has = function (k) { return Object.prototype.hasOwnProperty.call(given, k) && given[k] !== undefined && given[k] !== null; };
    var set = function (k, v) { if (v !== undefined && v !== null) oGateway.setParamVal(k, v); };
    if (protocol === "knx" && has("knx/devicetype") && has("knx/address")) {
        var knxAddress = String(given["knx/address"]).trim();
        var kind = knxAddress.indexOf(".") >= 0 ? "TCP" : "Tessaro";
        set("knx/devicetype", kind);
        set("knx/" + kind + "_address", knxAddress);
        set("knx/" + kind + "_port", given["knx/port"]);
        set("knx/" + kind + "_readinterval", given["knx/readinterval"]);
    }
    if ((protocol === "modbusrtutcp" || protocol === "modbusrtu2") && has("modbusrtutcp/address")) {
        var rtuAddress = String(given["modbusrtutcp/address"]);
        var tcp = rtuAddress.indexOf(".") >= 0;
        set("modbusrtutcp/devicetype", tcp ? "TCP" : "SERIAL");
        set(tcp ? "modbusrtutcp/address_TCP" : "modbusrtutcp/address_SERIAL", rtuAddress);
    }
    // A stored ZigBee gateway from before the remote flag: an address other than this board's is remote
    // (the default 0 set above would otherwise hide the migration of the panel).
    if (has("zigbee/address") && !has("zigbee/remote")) {
        var zbAddress = String(given["zigbee/address"]).trim();
        set("zigbee/remote", zbAddress !== "" && zbAddress !== "127.0.0.1" && zbAddress !== "localhost" ? 1 : 0);
    }
    return oGateway;
}
