// The project JSON `project.data`: the save snapshot of the model (with its file side effects
// through the desktop object) and the read of a document into a freshly reset model, with the
// upgrades every load applies.
//
// Environment of `write` and `read` (every key optional):
//   desk        the desktop object (`zelDesk`); without it no file is touched
//   hooks       {flushEditor(), serialiseInterface(userNode), convertUser(userNode, uiList) -> document,
//                initGateway(gatewayNode, record), defineComponent(node, record) -> false to keep the record
//                verbatim, afterLoad(node),
//                repairRequired(node), addIconsPanFromProject(entry) -> bool, qrCode(version, type, project, user)}
//   session     {serverIP, serverPort, serverSerial, previousProjectUUID, applicationId}
//   preferences {pemu, applicationId, pemuUiVersion, pemuQrVersion, pemuQrType}
//   pemuIcons   map Pemu icon id -> source path under the html folder
//   translate   text -> translated text (default `_D`)
//   log         (level, text) -> nothing (default console)
var ProjectJSON = (function () {
    var BUILTIN_GATEWAYS = [
        { UId: "zel-ghost", name: "Virtual", protocol: "ghost", special: "ghost" },
        { UId: "zel-multimedia", name: "Multimedia", protocol: "video", special: "video" },
        { UId: "zel-web", name: "Web", protocol: "url", special: "web" },
        { UId: "zel-gui", name: "Graphic UI", protocol: "gui", special: "gui" },
        { UId: "knx-template", name: "KNX Template", protocol: "knx-template", special: "knx-template" }
    ];

    var BUILTIN_COMPONENTS = [
        { UId: "zel-extra", type: "group", name: "Extra", special: "extra" },
        { UId: "zel-wait", type: "wait", name: "Wait", special: "wait", parent: "zel-extra" },
        { UId: "zel-label", type: "label", name: "Label", special: "label" },
        { UId: "999997", type: "logic_zm_channel", name: "logic_zm_channel", special: "extra", cache: true },
        { UId: "999998", type: "logicdatatunnel", name: "LogicDataTunnel", special: "extra", cache: true },
        { UId: "999999", type: "shell", name: "Shell", special: "extra", cache: true }
    ];

    function range(prefix, from, to, suffix) {
        var out = [];
        for (var i = from; i <= to; i++) out.push(prefix + i + (suffix || ""));
        return out;
    }

    var LINK_PARAMETERS = (function () {
        var t = {};
        t["clima"] = ["gui/temperature", "gui/thermostat", "gui/mode", "gui/fanspeed", "gui/season",
            "gui/timedthermostat", "gui/workingstatus", "gui/workingspeed", "gui/on", "gui/off", "gui/vvanepos",
            "gui/hvanepos", "gui/onoff"];
        t["timed-thermostat"] = ["ghost/setpoint"];
        var wifi = ["gui/model", "gui/mac", "gui/ipfeedback", "gui/protocol", "gui/version", "gui/rssi", "gui/clima",
            "gui/error", "gui/connected"];
        t["climaintesiswifi"] = wifi;
        t["clima_halvec_wifi_ac_mitsubishi"] = wifi;
        t["olimpia_splendid"] = wifi;
        t["blustream"] = range("gui/output", 1, 4).concat(range("gui/output", 1, 4, "en"), ["gui/onoff", "gui/beep"]);
        t["entrade"] = ["gui/inverterPower", "gui/gridPower", "gui/loadPower", "gui/pvPower", "gui/epsPower",
            "gui/batteryPower", "gui/batteryCapacity", "gui/operatingStatus"];
        t["power_flow"] = ["gui/custom_widget", "gui/charge_level", "gui/panels_power", "gui/grid_power",
            "gui/house_power", "gui/battery_power"];
        t["pinpad"] = ["knx/pin-feedback", "knx/pin-write", "knx/scenario"];
        t["scenario"] = ["knx/get_value_from"];
        t["panasonicProjector"] = ["gui/input_select", "gui/serial_number", "gui/power", "gui/volume", "gui/shutter",
            "gui/aspect_ratio", "gui/osd"];
        t["syncmaster"] = ["gui/onoff", "gui/mute", "gui/volume", "gui/source", "gui/modelName", "gui/partNumber",
            "gui/panellock", "gui/OSDControl", "gui/autoadjustcontrol"];
        t["videomatrix_Gefen_GTB-HD4K2K-444-BLK"] = range("gui/output", 1, 4).concat(["gui/connected", "gui/preset",
            "gui/save", "gui/recall"]);
        t["navigationpad"] = ["gui/up", "gui/down", "gui/left", "gui/right", "gui/ok"].concat(range("gui/f", 1, 4));
        t["multimediadevice"] = ["gui/main"];
        t["shutter"] = ["ghost/venetianopen", "ghost/venetianclose", "ghost/down", "ghost/stop", "ghost/up"];
        t["knxDatapoint"] = ["knx3/params-group"];
        var moorgen = [];
        for (var n = 1; n <= 8; n++) {
            ["single", "double", "long", "longrelease"].forEach(function (k) { moorgen.push("gui/scenario" + n + "_" + k); });
        }
        t["moorgenbuttons"] = moorgen;
        return t;
    })();

    var CHART_COUNTER_TYPES = ["Counter", "Energy (Wh)", "Energy (kWh)", "Energy (MWh)", "Energy (GWh)"];
    var ICONS_FOLDER = "/project/assets/icons/";
    var MAX_SAFE = 9007199254740991;

    // ---------- small helpers ----------

    function has(o, k) { return o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k); }

    function translator(env) {
        if (env && typeof env.translate === "function") return env.translate;
        if (typeof _D === "function") return _D;
        return function (t) { return t; };
    }

    function logger(env) {
        if (env && typeof env.log === "function") return env.log;
        return function (level, text) { (level === "error" ? console.error : console.log)(text); };
    }

    function session(env) {
        var s = (env && env.session) || {};
        var ns = typeof model !== "undefined" && model && typeof model === "object" ? model : {};
        return {
            serverIP: s.serverIP !== undefined ? s.serverIP : ns.lastIP,
            serverPort: s.serverPort !== undefined ? s.serverPort : ns.lastPort,
            serverSerial: s.serverSerial !== undefined ? s.serverSerial : ns.lastSerial,
            previousProjectUUID: s.previousProjectUUID !== undefined ? s.previousProjectUUID : ns.previousProjectUUID,
            applicationId: s.applicationId !== undefined ? s.applicationId : ns.lastApplicationId
        };
    }

    // A plain file name: no folder part, not "." or "..", no control characters.
    function plainFileName(name) {
        return typeof name === "string" && name !== "" && name !== "." && name !== ".." &&
            !/[\/\\\u0000-\u001f]/.test(name);
    }

    function baseName(path) {
        if (typeof path !== "string") return "";
        var parts = path.split(/[\/\\]/);
        return parts[parts.length - 1];
    }

    function isLinkEmpty(v) { return v === undefined || v === null || v === "" || v === "None"; }

    function round6(x) { return Math.round(x * 1e6) / 1e6; }

    function iconSetIds(model) {
        var ids = Object.create(null);
        model.ResourcesManager.getIconSets().forEach(function (s) { ids[String(s.id)] = true; ids[String(s.params.id)] = true; });
        return ids;
    }

    function iconSource(icon) {
        if (!icon || typeof icon !== "object") return undefined;
        var s = icon.srcId;
        if (s === undefined || s === null || s === "") s = icon.iconsPanId;
        return s;
    }

    function pemuIconId(id, env) {
        var icons = (env && env.pemuIcons) || {};
        if (typeof id !== "string") return undefined;
        var s = id.indexOf("/") >= 0 ? id.slice(id.lastIndexOf("/") + 1) : id;
        s = s.replace(/\.svg$/i, "");
        return has(icons, s) ? s : undefined;
    }

    // ---------- built-in items ----------

    function addBuiltIns(model, env) {
        forgetCopiedSheets(model);
        var tr = translator(env);
        var hooks = (env && env.hooks) || {};
        BUILTIN_GATEWAYS.forEach(function (g) {
            var node = model.addGateway(g.UId);
            initGateway(node, hooks, { protocol: g.protocol });
            node.data.setName(g.name);
            node.data.setProtocol(g.protocol);
            node.data.addParamVal("special", g.special);
        });
        var ghost = model.getGatewayByUid("zel-ghost");
        model.setSelectGateway(ghost);
        BUILTIN_COMPONENTS.forEach(function (c) {
            var parent = c.parent ? model.getComponentByUid(c.parent) : undefined;
            var node = model.addComponent(c.UId, parent, undefined, c.type);
            var comp = node.data;
            if (typeof hooks.defineComponent === "function") hooks.defineComponent(node, undefined);
            comp.addParamVal("name", tr(c.name));
            comp.addParamVal("special", c.special);
            if (c.cache) comp.addParamVal("cache", true);
            if (comp.getParamVal("gateway") === undefined && ghost) comp.addParamVal("gateway", ghost);
            model.trackComponent(node);
        });
        model.ComponentUniqueIdAssign.setId(10);
    }

    // `given`: the record the gateway is built from, for the initialisation's migrations of old forms.
    function initGateway(node, hooks, given) {
        if (hooks && typeof hooks.initGateway === "function") hooks.initGateway(node, given);
        else node.data.addParamVal("enabled", true);
    }

    // ---------- writing ----------

    function collectIconIds(list, into) {
        (Array.isArray(list) ? list : [list]).forEach(function (icon) {
            var s = iconSource(icon);
            if (s !== undefined && s !== null && s !== "") into[String(s)] = true;
        });
    }

    function collectInterfaceIcons(ui, into) {
        (Array.isArray(ui) ? ui : []).forEach(function (e) {
            if (!e || typeof e !== "object") return;
            if (e.icon) collectIconIds(e.icon, into);
            if (Array.isArray(e.icons)) collectIconIds(e.icons, into);
            (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                if (!m) return;
                if (m.icon) collectIconIds(m.icon, into);
                (Array.isArray(m.components) ? m.components : []).forEach(function (mc) {
                    if (mc && Array.isArray(mc.icons)) collectIconIds(mc.icons, into);
                });
            });
        });
    }

    // The save's file work goes through io(op, args, cb(error, value)), which calls the desk's method of
    // that name at once or later; every step continues in cb.
    function deskNow(desk) {
        return function (op, args, cb) {
            var r, failed;
            try { r = desk[op].apply(desk, args); } catch (e) { failed = e || new Error(op); }
            cb(failed, r);
        };
    }

    // fn(item, next) for each item in turn, then done(); steps answered at once do not nest.
    function each(list, fn, done) {
        var i = 0;
        (function loop() {
            while (i < list.length) {
                var turn = { back: false, waiting: false };
                fn(list[i++], function () {
                    turn.back = true;
                    if (turn.waiting) loop();
                });
                if (!turn.back) { turn.waiting = true; return; }
            }
            done();
        })();
    }

    // Copies one file; k(true) when the source was found and copied.
    function copyFile(io, plan, log, from, to, k) {
        plan.push({ op: "copy", from: from, to: to });
        io("fileCopyAbsolute", [from, to], function (e, r) {
            if (e) { log("error", "icon copy failed: " + from + " -> " + to + ": " + (e.message ? e.message : e)); return k(false); }
            if (r === "Source not found") { log("warn", "icon copy: source not found: " + from); return k(false); }
            if (r === false) { log("error", "icon copy failed: " + from + " -> " + to); return k(false); }
            k(true);
        });
    }

    function listFiles(io, dir, k) {
        io("fileList", [dir], function (e, r) {
            var out = [];
            if (!e) {
                try {
                    var list = JSON.parse(r);
                    if (Array.isArray(list)) out = list.filter(function (f) { return f && !f.isDir && plainFileName(f.name); });
                } catch (ignored) {
                    out = [];
                }
            }
            k(out);
        });
    }

    function deleteFile(io, plan, log, path, k) {
        plan.push({ op: "delete", path: path });
        io("deleteAbsoluteFile", [path], function (e, r) {
            if (e || r === false) log("error", "delete failed: " + path);
            k();
        });
    }

    function folders(desk) {
        var app = desk ? desk.applicationPath() : "";
        var storage = desk ? desk.getStoragePath() : "";
        var data = app + "/data";
        return {
            data: data,
            html: data + "/html",
            projectIcons: data + "/project/assets/icons/",
            pemuIcons: data + "/project/assets/pemu-icons/",
            backgrounds: data + "/project/assets/img/backgrounds/",
            templates: data + "/project/assets/img/templates/",
            defaultIcons: data + "/html/assets/icons/halvec/",
            customIcons: storage + "/ZELManager/assets/icons/custom/"
        };
    }

    // model -> names of the built-in sheets this model copied into the project since it was read or reset:
    // their source is the program's own and does not change while it runs, so a later save keeps them
    // while they are still there.
    var copiedSheets = typeof WeakMap === "function" ? new WeakMap() : null;

    function sheetsCopied(model) {
        if (!copiedSheets) return Object.create(null);
        var m = copiedSheets.get(model);
        if (!m) { m = Object.create(null); copiedSheets.set(model, m); }
        return m;
    }

    function forgetCopiedSheets(model) {
        if (copiedSheets && model && typeof model === "object") copiedSheets.delete(model);
    }

    // The icon sets as the save found them: [{name, isDefault}] (undefined name: not a plain file name).
    function sheetsOf(model, log) {
        var out = [];
        model.ResourcesManager.getIconSets().forEach(function (sprite) {
            var name = baseName(sprite.params.src);
            if (!plainFileName(name)) { log("warn", "icon set without a plain image name: " + sprite.id); return; }
            out.push({ name: name, isDefault: sprite.params.setType === "default" });
        });
        return out;
    }

    function copyIconSets(model, io, dirs, sheets, plan, log, env, k) {
        var copied = sheetsCopied(model);
        listFiles(io, dirs.projectIcons, function (listed) {
            var present = Object.create(null);
            listed.forEach(function (f) { present[f.name] = true; });
            each(sheets, function (sheet, next) {
                var name = sheet.name, isDefault = sheet.isDefault;
                if (isDefault && copied[name] && present[name] && present["selected_" + name]) return next();
                var from = isDefault ? dirs.defaultIcons : dirs.customIcons;
                copyFile(io, plan, log, from + name, dirs.projectIcons + name, function (found) {
                    if (!isDefault && !found) return next();
                    copyFile(io, plan, log, from + "selected_" + name, dirs.projectIcons + "selected_" + name, function (selected) {
                        if (isDefault && found && selected) copied[name] = true;
                        next();
                    });
                });
            }, function () {
                listFiles(io, dirs.pemuIcons, function (stale) {
                    each(stale, function (f, next) { deleteFile(io, plan, log, dirs.pemuIcons + f.name, next); }, function () {
                        // the copies above add only sheets, which the deletion below never takes
                        var apps = listed.filter(function (f) {
                            return pemuIconId(f.name, env) === f.name || has((env && env.pemuIcons) || {}, f.name);
                        });
                        each(apps, function (f, next) { deleteFile(io, plan, log, dirs.projectIcons + f.name, next); }, k);
                    });
                });
            });
        });
    }

    function adjustForSave(node) {
        var c = node.data;
        if (c.isUnknownType()) return;
        var gw = c.getParamVal("gateway");
        var protocol = gw && gw.data instanceof Gateway ? gw.data.getProtocol() : undefined;
        var type = c.getType();
        if (protocol !== "ghost" && protocol !== "http" && type !== "irrigation" && type !== "custom_widget" &&
            c.getParamVal("ghost/virtual-feedback") === true) {
            c.addParamVal("ghost/virtual-feedback", false);
        }
        if (protocol === "http") c.addParamVal("ghost/virtual-feedback", true);
        if (type === "irrigation") {
            if (c.getParamVal("gui/valveComponents") !== undefined) c.addParamVal("gui/linkedcomponents", ModelCopy.deep(c.getParamVal("gui/valveComponents")));
            if (c.getParamVal("gui/valveComponents_UUIDs") !== undefined) c.addParamVal("gui/linkedcomponents_UUIDs", ModelCopy.deep(c.getParamVal("gui/valveComponents_UUIDs")));
        }
    }

    // Keeps only the elements the user's group may see (and nothing below a hidden one).
    function filterByUserLevel(ui, userlevel) {
        var level = typeof userlevel === "string" ? userlevel.trim() : "";
        if (level === "") return ui;
        var hidden = Object.create(null);
        return ui.filter(function (e) {
            var parent = e.parentUid !== undefined ? e.parentUid : e.parentUId;
            if (parent !== undefined && parent !== null && hidden[String(parent)]) { hidden[String(e.UId)] = true; return false; }
            var groups = String(e.userlevel === undefined || e.userlevel === null ? "" : e.userlevel).split(",").map(function (g) { return g.trim(); });
            if (groups.indexOf(level) >= 0 || groups.indexOf("") >= 0) return true;
            hidden[String(e.UId)] = true;
            return false;
        });
    }

    function userAppSettings(user, model, env) {
        var prefs = (env && env.preferences) || {};
        return {
            id: user.pemuUiId,
            name: user.name + " UI",
            createTimestamp: ZelIds.now(),
            userAgent: "ZELManager/" + (env && env.version !== undefined ? env.version : model.version),
            version: prefs.pemuUiVersion,
            interfaceStyle: user.userInterfaceStyle,
            localNetworkOnly: user.localNetworkOnly
        };
    }

    // One user's app-UI entry as the save writes it (undefined when the user has none).
    function appUiEntry(model, env, node, used, log, records) {
        var hooks = (env && env.hooks) || {};
        var user = node.data;
        if (!ModelCopy.isSafeKey(String(user.pemuUiId))) return undefined;
        var entry = { id: user.pemuUiId, config: userAppSettings(user, model, env) };
        var source = user;
        if (user.linkedUserId) {
            var linked = model.getUserById(user.linkedUserId);
            if (linked) source = linked.data;
        }
        var ui = filterByUserLevel(ModelCopy.deep(source.UI || []), user.userlevel);
        var doc;
        if (typeof hooks.convertUser === "function") {
            try {
                doc = hooks.convertUser(node, ui, records);
            } catch (e) {
                log("error", "app interface conversion failed for " + user.name + ": " + (e && e.message ? e.message : e));
                return undefined;
            }
        }
        if (doc && typeof doc === "object") {
            Object.keys(doc).forEach(function (k) { if (ModelCopy.isSafeKey(k)) entry[k] = doc[k]; });
            var map = doc.assets && doc.assets.map;
            if (map && typeof map === "object") {
                Object.keys(map).forEach(function (id) {
                    var a = map[id] || {};
                    if (a.type === "image" || /^img\//.test(id)) used.images["../project/assets/" + id] = true;
                    else if (a.type === "svg") used.icons[id] = true;
                    else if (a.type === "sprite-icon" && a.config) used.icons[String(a.config.spriteId)] = true;
                });
            }
        }
        return entry;
    }

    function pemuEnabled(model, env) {
        var prefs = (env && env.preferences) || {};
        return !!(model.skin && model.skin.HasPemu === true && prefs.pemu === true);
    }

    function buildUIs(model, env, used, log, records) {
        var out = {};
        if (!pemuEnabled(model, env)) return out;
        model.getUsers().forEach(function (node) {
            var entry = appUiEntry(model, env, node, used, log, records);
            if (entry) out[node.data.pemuUiId] = entry;
        });
        return out;
    }

    // The app-UI entry the save would write for a user: undefined while the product is off for the project.
    function userAppUi(model, node, env) {
        if (!pemuEnabled(model, env)) return undefined;
        var log = function (level, text) { if (level === "error") console.error(text); else console.warn(text); };
        return appUiEntry(model, env, node, { images: {}, icons: {} }, log);
    }

    // The app icons the conversions used: [{from, to}] under the html folder.
    function pemuIconCopies(model, dirs, used, env) {
        var sets = iconSetIds(model);
        var icons = (env && env.pemuIcons) || {};
        var out = [];
        Object.keys(used.icons).forEach(function (id) {
            if (sets[id]) return;
            var pemu = pemuIconId(id, env);
            if (!pemu || !plainFileName(pemu)) return;
            var src = String(icons[pemu]).replace(/^\.?\//, "");
            if (src.split("/").indexOf("..") >= 0) return;
            out.push({ from: dirs.html + "/" + src, to: dirs.pemuIcons + pemu });
        });
        return out;
    }

    // text: the project's text, which may name an image
    function deleteUnusedImages(io, dirs, used, text, plan, log, k) {
        each([["img/backgrounds/", dirs.backgrounds], ["img/templates/", dirs.templates]], function (pair, next) {
            listFiles(io, pair[1], function (list) {
                each(list, function (f, step) {
                    var rel = pair[0] + f.name;
                    if (used.images["../project/assets/" + rel]) return step();
                    // A component parameter or a record kept verbatim may still name the image.
                    if (text.indexOf(rel) >= 0 || text.indexOf(JSON.stringify(rel).slice(1, -1)) >= 0) return step();
                    deleteFile(io, plan, log, pair[1] + f.name, step);
                }, next);
            });
        }, k);
    }

    // The save's file work in its order: the icon sets, the app icons, the images nothing names.
    function fileSteps(model, dirs, sheets, used, text, plan, log, env) {
        var appIcons = pemuIconCopies(model, dirs, used, env);
        return function (io, done) {
            copyIconSets(model, io, dirs, sheets, plan, log, env, function () {
                each(appIcons, function (c, next) { copyFile(io, plan, log, c.from, c.to, function () { next(); }); }, function () {
                    deleteUnusedImages(io, dirs, used, text, plan, log, done);
                });
            });
        };
    }

    function write(model, env) {
        env = env || {};
        var hooks = env.hooks || {};
        var log = logger(env);
        var desk = env.desk;
        var plan = [];
        var sess = session(env);
        var used = { icons: {}, images: {} };

        if (typeof hooks.flushEditor === "function") hooks.flushEditor();

        // Application
        var app = {};
        app.version = env.version !== undefined ? env.version : model.version;
        var name = env.name !== undefined ? env.name : model.name;
        if (name !== undefined) app.name = name;
        app.iconsPans = model.ResourcesManager.getIconSets().map(function (sprite) {
            var file = baseName(sprite.params.src);
            return {
                id: sprite.params.id,
                Pan: { id: sprite.id, params: ModelCopy.deep(sprite.params) },
                path: ICONS_FOLDER + file,
                pathSelected: ICONS_FOLDER + "selected_" + file
            };
        });
        if (sess.serverIP !== undefined) app.serverIP = sess.serverIP;
        if (sess.serverPort !== undefined) app.serverPort = sess.serverPort;
        if (sess.serverSerial !== undefined) app.serverSerial = sess.serverSerial;
        if (model.skin !== undefined) app.skin = model.skin;
        if (sess.previousProjectUUID !== undefined) app.previousProjectUUID = sess.previousProjectUUID;
        var projectUUID = model.projectUUID !== undefined && model.projectUUID !== "" ? model.projectUUID : ZelIds.ulid();
        app.projectUUID = projectUUID;
        app.date = ZelIds.isoNow();
        app.pemuProjectId = model.pemuProjectId;
        app.testPemuProjectId = model.testPemuProjectId !== undefined ? model.testPemuProjectId : model.pemuProjectId + "_TEST";
        app.testPemuProjectIdActive = model.testPemuProjectIdActive === true;
        app.path = model.path === undefined || model.path === null ? "" : model.path;
        var appId = sess.applicationId !== undefined ? sess.applicationId : (env.preferences || {}).applicationId;
        if (appId !== undefined) app.applicationId = appId;

        model.walkComponents(function (n) { collectIconIds(n.data.getParamVal("icons") || [], used.icons); });
        model.getUsers().forEach(function (n) { collectInterfaceIcons(n.data.UI, used.icons); });

        var dirs = folders(desk);
        var sheets = desk ? sheetsOf(model, log) : [];

        // Gateways, Components
        var gateways = model.getGateways().map(function (n) { return n.data.encodeJSON(); });
        var components = [];
        model.walkComponents(function (n) {
            adjustForSave(n);
            components.push(model.componentRecordForSave(n));
        });

        // Users
        var selUser = model.getSelectUser();
        if (selUser && typeof hooks.serialiseInterface === "function") hooks.serialiseInterface(selUser);
        var users = model.getUsers().map(function (n) {
            var u = n.data;
            if (typeof u.backgroundImage === "string" && u.backgroundImage !== "") used.images[u.backgroundImage] = true;
            (Array.isArray(u.UI) ? u.UI : []).forEach(function (e) {
                if (!e || (e.parentUid !== undefined && e.parentUid !== null)) return;
                (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                    if (m && typeof m.background === "string" && m.background !== "") used.images[m.background] = true;
                });
            });
            return u.encodeJSON(projectUUID);
        });

        // UIs
        var uis = buildUIs(model, env, used, log, components);
        // The conversion stamps each user it converted; the user records carry this save's stamp.
        model.getUsers().forEach(function (n, i) {
            if (users[i] && has(users[i], "pemuUiMd5")) users[i].pemuUiMd5 = n.data.pemuUiMd5;
        });

        var doc = {
            Application: app,
            Gateways: gateways,
            Components: components,
            Users: users,
            UIs: uis,
            Relations: model.m_oRelationsRoot.children.map(function (n) { return n.data.encodeJSON(); }),
            Rules: ModelCopy.deep(model.Rules || {}),
            MQTTExport: model.MQTT_Topics.toJSON()
        };
        var text = JSON.stringify(doc);
        var out = { document: doc, text: text, plan: plan };
        if (!desk) return out;
        var steps = fileSteps(model, dirs, sheets, used, text, plan, log, env);
        // env.filesLater: the caller runs the file work, files(io) -> a promise of the plan, before it
        // hands the text over (the host bundles the project folder as the files left it)
        if (env.filesLater === true) {
            out.files = function (io) {
                return new Promise(function (resolve, reject) {
                    var guarded = function (op, args, cb) {
                        io(op, args, function (e, r) { try { cb(e, r); } catch (x) { reject(x); } });
                    };
                    try { steps(guarded, function () { resolve(plan); }); } catch (x) { reject(x); }
                });
            };
        } else {
            steps(deskNow(desk), function () {});
        }
        return out;
    }

    // ---------- reading ----------

    // The record's values over the type's defaults: the gateway first, then the type's `initGateway`,
    // then every other key in the record's order. A `viewmodelist` the type set stays the type's.
    function applyComponentRecord(model, node, rec) {
        var c = node.data;
        c.m_oDescriptor.decodeJSON(rec.descriptor);
        if (typeof rec.pemuComponentId === "string" && rec.pemuComponentId !== "") c.addParamVal("pemuComponentId", rec.pemuComponentId);
        var skip = { pemuComponentId: true, interfacesLinkedUIComponents: true };
        Component.RECORD_KEYS.forEach(function (k) { skip[k] = true; });
        if (c.getParamVal("viewmodelist") !== undefined) skip.viewmodelist = true;
        var setGateway = function () {
            var gw = model.getGatewayByUid(rec.gateway);
            if (gw) c.addParamVal("gateway", gw);
            else c.removeParam("gateway");
        };
        // A gateway the type's defaults hold keeps its place among the parameters.
        if (has(rec, "gateway") && has(c.m_Data, "gateway")) { setGateway(); skip.gateway = true; }
        if (typeof c.initGateway === "function") c.initGateway();
        Object.keys(rec).forEach(function (key) {
            if (skip[key] || !ModelCopy.isSafeKey(key)) return;
            if (key === "gateway") setGateway();
            else c.addParamVal(key, ModelCopy.deep(rec[key]));
        });
    }

    function upgradeComponentIcons(model, c) {
        var icons = c.getParamVal("icons");
        // 6: legacy icon lists by set, column and row
        var legacy = c.getParamVal("iconsByPan");
        if (Array.isArray(legacy)) {
            var made = [];
            legacy.forEach(function (e) {
                if (!e || typeof e !== "object") return;
                var sprite = model.ResourcesManager.getSpriteById(e.pan) || model.ResourcesManager.getSpriteByParamId(e.pan);
                if (!sprite) return;
                var icon = Icon.fromSet(sprite.params, Number(e.x) || 0, Number(e.y) || 0, e.color);
                icon.status = made.length;
                made.push(icon);
            });
            c.addParamVal("icons", made);
            c.removeParam("iconsByPan");
            icons = made;
        }
        if (!Array.isArray(icons)) return;
        // 1: the first set's old id
        var first = icons[0];
        if (first && typeof first === "object") {
            if (first.iconsPanId === "app/resource/0") first.iconsPanId = "ZELIcons";
            if (first.srcId === "app/resource/0") first.srcId = "ZELIcons";
        }
        // 2: single SVG icons named by file
        icons.forEach(function (icon) {
            if (!icon || typeof icon !== "object") return;
            var s = icon.iconsPanId;
            if (s === undefined || s === null || s === "") s = icon.srcId;
            if (typeof s !== "string") return;
            var seg = s.slice(s.lastIndexOf("/") + 1);
            if (seg.indexOf(".svg") >= 0) {
                var id = seg.split(".svg").join("");
                icon.srcId = id;
                icon.iconsPanId = id;
            }
        });
        // 3: two-state types need two icons
        var type = c.getType();
        if ((type === "scenario" || type === "remoteScenario" || type === "dimmer") && icons.length === 1 && icons[0]) {
            var copy = ModelCopy.deep(icons[0]);
            copy.status = 1;
            icons.push(copy);
        }
        // 4: combo statuses and descriptions
        if (type === "combo") {
            icons.forEach(function (icon, i) { if (icon && typeof icon === "object") icon.status = String(i); });
        }
    }

    function upgradeComponent(model, c) {
        upgradeComponentIcons(model, c);
        var type = c.getType();
        if (type === "combo") ComponentDropDown.prototype.rebuildDescriptions.call(c);
        if (type === "maptemplate") {
            c.addParamVal("customData", "");
            // an empty layout stays empty
            var td = c.getParamVal("gui/templateData");
            if (ModelCopy.isPlainObject(td)) {
                td.uuid = c.UUID;
                c.addParamVal("gui/templateData", td);
            }
        }
    }

    // An app id already used by a component read earlier is renewed (the server merges components
    // sharing one into the first). A record of an unknown type is renewed in its kept record too;
    // one without an app id keeps having none.
    function claimAppId(c, seen) {
        var pid = c.getParamVal("pemuComponentId");
        var usable = typeof pid === "string" && pid !== "";
        if (c.isUnknownType()) {
            if (!usable || !has(c.m_oUnknownRecord, "pemuComponentId")) return;
            if (seen[pid]) {
                pid = ZelIds.ulid();
                c.addParamVal("pemuComponentId", pid);
                c.m_oUnknownRecord.pemuComponentId = pid;
            }
        } else if (!usable || seen[pid]) {
            pid = ZelIds.ulid();
            c.addParamVal("pemuComponentId", pid);
        }
        seen[pid] = true;
    }

    function checkComponents(model, nodes, hooks) {
        nodes.forEach(function (node) {
            var c = node.data;
            if (typeof hooks.repairRequired === "function") hooks.repairRequired(node);
            var type = c.getType();
            (has(LINK_PARAMETERS, type) ? LINK_PARAMETERS[type] : []).forEach(function (p) {
                var v = c.getParamVal(p);
                if (isLinkEmpty(v) || c.getParamVal(p + "_uuid") !== undefined) return;
                var target = model.getComponentByUid(v);
                if (target) c.addParamVal(p + "_uuid", target.data.UUID);
            });
            var tf = c.getParamVal("textFormat");
            if (Array.isArray(tf)) c.addParamVal("textFormat", { format: [] });
            else if (tf && typeof tf === "object" && !Array.isArray(tf.format)) tf.format = [];
            var d = c.getDescriptor();
            if (typeof d.m_nMin === "number") d.m_nMin = round6(d.m_nMin <= -MAX_SAFE ? -10000 : d.m_nMin);
            if (typeof d.m_nMax === "number") d.m_nMax = round6(d.m_nMax >= MAX_SAFE ? 10000 : d.m_nMax);
            if (type === "chart" && c.getParamVal("gui/chartType") === undefined) {
                var src = isLinkEmpty(c.getParamVal("gui/data1")) ? undefined : model.getComponentByUid(c.getParamVal("gui/data1"));
                var dt = src ? src.data.getParamVal("gui/datatype") : undefined;
                c.addParamVal("gui/chartType", CHART_COUNTER_TYPES.indexOf(dt) >= 0 ? "counter" : "number");
            }
            if (type === "irrigation") {
                var linked = c.getParamVal("gui/linkedcomponents"), valves = c.getParamVal("gui/valveComponents");
                var nonEmpty = function (v) { return Array.isArray(v) ? v.length > 0 : !isLinkEmpty(v); };
                if (nonEmpty(linked) && !nonEmpty(valves)) {
                    c.addParamVal("gui/valveComponents", ModelCopy.deep(linked));
                    if (c.getParamVal("gui/linkedcomponents_UUIDs") !== undefined) c.addParamVal("gui/valveComponents_UUIDs", ModelCopy.deep(c.getParamVal("gui/linkedcomponents_UUIDs")));
                } else {
                    if (valves !== undefined) c.addParamVal("gui/linkedcomponents", ModelCopy.deep(valves));
                    if (c.getParamVal("gui/valveComponents_UUIDs") !== undefined) c.addParamVal("gui/linkedcomponents_UUIDs", ModelCopy.deep(c.getParamVal("gui/valveComponents_UUIDs")));
                }
            }
            if (type === "irrigation" || type === "custom_widget") c.addParamVal("ghost/virtual-feedback", true);
            if (type === "access_control_user" && Array.isArray(c.getParamVal("gui/controls"))) {
                c.addParamVal("gui/controls", JSON.stringify(c.getParamVal("gui/controls")));
            }
        });
    }

    function linkTarget(model, c) {
        var v = c.getParamVal("iconsLinkToComponentUID");
        var n = typeof v === "number" ? v : parseInt(v, 10);
        if (!(n > 0)) return undefined;
        return { uid: v, node: model.getComponentByUid(v) };
    }

    // Icon links: a chain is followed to its end; a missing target or a loop unlinks the component.
    function repairIconLinks(model, nodes) {
        // Decided on the links as read, then applied, so one repair does not steer the next.
        var decided = nodes.map(function (node) {
            var t = linkTarget(model, node.data);
            if (!t) return undefined;
            var seen = [node];
            var target = t.node;
            while (target) {
                if (seen.indexOf(target) >= 0) { target = undefined; break; }
                seen.push(target);
                var next = linkTarget(model, target.data);
                if (!next) break;
                target = next.node;
            }
            return target ? target.data.UId : -1;
        });
        nodes.forEach(function (node, i) {
            if (decided[i] !== undefined) node.data.addParamVal("iconsLinkToComponentUID", decided[i]);
        });
        nodes.forEach(function (node) {
            var t = linkTarget(model, node.data);
            if (!t || !t.node) return;
            var src = t.node.data.getParamVal("icons"), dst = node.data.getParamVal("icons");
            if (!Array.isArray(src) || !Array.isArray(dst)) return;
            for (var i = 0; i < dst.length && i < src.length; i++) {
                var status = dst[i] && typeof dst[i] === "object" ? dst[i].status : undefined;
                var copy = ModelCopy.deep(src[i]);
                if (copy && typeof copy === "object") {
                    if (status === undefined) delete copy.status; else copy.status = status;
                }
                dst[i] = copy;
            }
        });
    }

    function twoIconTypes(model, uid) {
        var n = model.getComponentByUid(uid);
        var t = n ? n.data.getType() : undefined;
        return t === "scenario" || t === "remoteScenario" || t === "dimmer";
    }

    function addSecondIcon(icons) {
        if (Array.isArray(icons) && icons.length === 1 && icons[0] && typeof icons[0] === "object") {
            var copy = ModelCopy.deep(icons[0]);
            copy.status = 1;
            icons.push(copy);
        }
    }

    // Ids of a serialised interface: a repeated or missing UId at any level is renumbered above the
    // highest and the children that follow it re-pointed; missing or repeated widget ids are renewed
    // (all deleted with the page flag PEMU_CLEAR_IDS, all renewed with PEMU_RESET_IDS); classic
    // elements own no maps. Answers the repaired array (entries that are not objects left out).
    function checkUserInterfaceUIds(list, style) {
        var ui = (Array.isArray(list) ? list : []).filter(function (e) { return e && typeof e === "object" && !Array.isArray(e); });
        var classic = style !== "map";
        var flags = typeof globalThis !== "undefined" ? globalThis : {};
        var widgetIds = Object.create(null);
        var freshWidget = function (o) {
            if (flags.PEMU_CLEAR_IDS === true) { delete o.pemuWidgetId; return; }
            if (flags.PEMU_RESET_IDS === true || typeof o.pemuWidgetId !== "string" || o.pemuWidgetId === "" || widgetIds[o.pemuWidgetId]) o.pemuWidgetId = ZelIds.ulid();
            widgetIds[o.pemuWidgetId] = true;
        };
        var maxUId = 0;
        ui.forEach(function (e) { var n = Number(e.UId); if (isFinite(n) && n > maxUId) maxUId = n; });
        var current = Object.create(null), seenUId = Object.create(null);
        ui.forEach(function (e) {
            var parentKey = e.parentUid !== undefined ? "parentUid" : (e.parentUId !== undefined ? "parentUId" : undefined);
            if (parentKey && e[parentKey] !== null && has(current, String(e[parentKey]))) e[parentKey] = current[String(e[parentKey])];
            var key = String(e.UId);
            if (e.UId === undefined || seenUId[key]) {
                maxUId += 1;
                current[key] = maxUId;
                e.UId = maxUId;
            } else {
                current[key] = e.UId;
            }
            seenUId[String(e.UId)] = true;
            freshWidget(e);
            if (classic) e.maps = [];
            (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                if (!m || typeof m !== "object") return;
                freshWidget(m);
                (Array.isArray(m.components) ? m.components : []).forEach(function (mc) { if (mc && typeof mc === "object") freshWidget(mc); });
            });
        });
        return ui;
    }

    // Interface repair: ids, widget ids, icons from sets the project lacks.
    function repairInterface(model, user, env) {
        var classic = user.userInterfaceStyle !== "map";
        var ui = checkUserInterfaceUIds(user.UI, user.userInterfaceStyle);

        // two-icon types shown by elements and map components
        ui.forEach(function (e) {
            if (e.referenceUId !== undefined && twoIconTypes(model, e.referenceUId)) addSecondIcon(e.icons);
            (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                (m && Array.isArray(m.components) ? m.components : []).forEach(function (mc) {
                    if (mc && mc.reference !== undefined && twoIconTypes(model, mc.reference)) addSecondIcon(mc.icons);
                });
            });
        });

        var sets = iconSetIds(model);
        var zel = model.ResourcesManager.getSpriteById("ZELIcons") || model.ResourcesManager.getSpriteByParamId("ZELIcons");
        if (zel) {
            // Judged by `srcId` alone: a set named only by `iconsPanId` does not keep an icon.
            var known = function (icon) {
                var s = icon.srcId;
                if (s === "app/resource/0") s = "ZELIcons";
                return sets[String(s)] || pemuIconId(s, env) !== undefined;
            };
            var fix = function (icon) {
                if (!icon || typeof icon !== "object" || known(icon)) return icon;
                var repl = Icon.fromSet(zel.params, 2, 7);
                if (icon.status !== undefined) repl.status = icon.status; else delete repl.status;
                return repl;
            };
            ui.forEach(function (e) {
                if (e.icon) e.icon = fix(e.icon);
                if (Array.isArray(e.icons)) e.icons = e.icons.map(fix);
                if (!classic) {
                    (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                        if (!m || typeof m !== "object") return;
                        if (m.icon) m.icon = fix(m.icon);
                        (Array.isArray(m.components) ? m.components : []).forEach(function (mc) {
                            if (mc && Array.isArray(mc.icons)) mc.icons = mc.icons.map(fix);
                        });
                    });
                }
            });
        }
        user.UI = ui;
    }

    function addIconSets(model, entries, hooks, log) {
        var seen = Object.create(null);
        (Array.isArray(entries) ? entries : []).forEach(function (entry) {
            if (!entry || typeof entry !== "object" || entry.id === undefined) return;
            var id = String(entry.id);
            if (seen[id]) return;
            seen[id] = true;
            if (model.ResourcesManager.getSpriteById(id) || model.ResourcesManager.getSpriteByParamId(id)) return;
            // Only image files inside the project's own icon folder are accepted.
            var okPath = function (p, prefix) {
                return typeof p === "string" && p.indexOf(prefix) === 0 && plainFileName(p.slice(prefix.length));
            };
            if (!okPath(entry.path, ICONS_FOLDER) ||
                (entry.pathSelected !== undefined && !okPath(entry.pathSelected, ICONS_FOLDER + "selected_"))) {
                log("warn", "icon set refused: its image is not a file of the project's icon folder: " + id);
                return;
            }
            if (typeof hooks.addIconsPanFromProject === "function") {
                hooks.addIconsPanFromProject(entry);
                return;
            }
            var p = entry.Pan && entry.Pan.params;
            if (!p) return;
            try {
                model.ResourcesManager.addSprite({
                    id: entry.id, name: p.name, description: p.name, label: p.name, type: ResourcesManager.TYPE_ICONS,
                    src: ".." + entry.path, srcSelected: entry.pathSelected !== undefined ? ".." + entry.pathSelected : "",
                    imgWidth: p.imgWidth, imgHeight: p.imgHeight, iconsWidth: p.iconsWidth, iconsHeight: p.iconsHeight,
                    visible: true
                });
            } catch (e) {
                log("error", "Error on adding iconspan!");
            }
        });
    }

    function read(model, input, env) {
        return model.whileLoading(function () { return readDocument(model, input, env); });
    }

    function readDocument(model, input, env) {
        forgetCopiedSheets(model);
        env = env || {};
        var hooks = env.hooks || {};
        var log = logger(env);
        var text = input;
        if (typeof input === "string") {
            if (env.downloaded === true) text = input.split("app/resource/0").join("ZELIcons");
            input = JSON.parse(text);
        }
        if (!input || typeof input !== "object" || Array.isArray(input)) throw new Error("Project JSON is not an object");
        var doc = input;
        var app = ModelCopy.isPlainObject(doc.Application) ? doc.Application : {};

        // Application
        model.pemuProjectId = typeof app.pemuProjectId === "string" && app.pemuProjectId !== "" ? app.pemuProjectId : ZelIds.ulid();
        model.testPemuProjectId = typeof app.testPemuProjectId === "string" ? app.testPemuProjectId : model.pemuProjectId + "_TEST";
        model.testPemuProjectIdActive = app.testPemuProjectIdActive === true;
        model.projectUUID = typeof app.projectUUID === "string" && app.projectUUID !== "" ? app.projectUUID : undefined;
        model.path = typeof env.path === "string" ? env.path : (typeof app.path === "string" ? app.path : "");
        var result = {
            session: {
                serverIP: app.serverIP, serverPort: app.serverPort, serverSerial: app.serverSerial,
                previousProjectUUID: model.projectUUID, applicationId: app.applicationId
            },
            version: app.version,
            date: app.date
        };
        addIconSets(model, app.iconsPans, hooks, log);

        // Gateways
        (Array.isArray(doc.Gateways) ? doc.Gateways : []).forEach(function (rec) {
            if (!ModelCopy.isPlainObject(rec) || has(rec, "special")) return;
            var clash = model.getGatewayByUid(rec.UId);
            if (clash && clash.data.isSpecial()) {
                log("warn", "gateway record skipped: its UId " + rec.UId + " is a built-in gateway's");
                return;
            }
            var node = model.addGateway(rec.UId);
            var gw = node.data;
            initGateway(node, hooks, rec);
            gw.setName(typeof rec.name === "string" ? rec.name : translator(env)("New gateway"));
            gw.setProtocol(typeof rec.protocol === "string" ? rec.protocol : "knx");
            Object.keys(rec).forEach(function (k) {
                if (k === "UId" || k === "name" || k === "protocol" || !ModelCopy.isSafeKey(k)) return;
                gw.setParamVal(k, ModelCopy.deep(rec[k]));
            });
        });
        var gwList = model.getGateways();
        if (gwList.length) model.setSelectGateway(gwList[0]);

        // Components
        var loaded = [];
        var seenPemu = Object.create(null);
        model.walkComponents(function (n) { var p = n.data.getParamVal("pemuComponentId"); if (p !== undefined) seenPemu[String(p)] = true; });
        (Array.isArray(doc.Components) ? doc.Components : []).forEach(function (rec) {
            if (!ModelCopy.isPlainObject(rec) || has(rec, "special")) return;
            var clash = model.getComponentByUid(rec.UId);
            if (clash && Model.isBuiltIn(clash.data)) {
                log("warn", "component record skipped: its UId " + rec.UId + " is a built-in component's");
                return;
            }
            var parent = rec.parentUId !== undefined ? model.getComponentByUid(rec.parentUId) : undefined;
            var uuid = ZelIds.isUuid4(rec.UUID) ? rec.UUID : (typeof rec.UUID === "string" && rec.UUID !== "" ? rec.UUID : undefined);
            var node;
            var keepVerbatim = function () {
                node.data.keepRecord(rec);
                claimAppId(node.data, seenPemu);
                log("warn", "component " + rec.UId + " has a type this program does not know; it is kept unchanged");
                model.trackComponent(node);
            };
            if (!model.isKnownComponentType(rec.type)) {
                // Unknown type: kept verbatim, never built by any type script.
                node = model.addComponent(rec.UId, parent, uuid, undefined);
                keepVerbatim();
                return;
            }
            node = model.addComponent(rec.UId, parent, uuid, rec.type);
            // A type whose scripts fail is kept verbatim like an unknown one.
            if (typeof hooks.defineComponent === "function" && hooks.defineComponent(node, rec) === false) {
                keepVerbatim();
                return;
            }
            applyComponentRecord(model, node, rec);
            claimAppId(node.data, seenPemu);
            upgradeComponent(model, node.data);
            if (typeof hooks.afterLoad === "function") {
                try { hooks.afterLoad(node); } catch (e) { log("warn", "afterComponentLoad: " + (e && e.message ? e.message : e)); }
            }
            model.trackComponent(node);
            loaded.push(node);
        });
        checkComponents(model, loaded, hooks);
        repairIconLinks(model, loaded);
        // the checks change no id or device key; a repair hook may
        if (typeof hooks.repairRequired === "function") loaded.forEach(function (n) { model.trackComponent(n); });

        // Users
        var records = (Array.isArray(doc.Users) ? doc.Users : []).filter(ModelCopy.isPlainObject);
        if (records.length) {
            model.getUsers().forEach(function (n) { model.removeUser(n); });
        }
        var creators = [];
        records.forEach(function (rec) {
            var node = model.addUser(typeof rec.name === "string" ? rec.name : String(rec.name), rec.id, {
                qrVersion: (env.preferences || {}).pemuQrVersion, qrType: (env.preferences || {}).pemuQrType
            });
            var user = node.data;
            Object.keys(rec).forEach(function (k) {
                if (k === "name" || k === "createdBy" || k === "id" || !ModelCopy.isSafeKey(k)) return;
                user.setParamVal(k, ModelCopy.deep(rec[k]));
            });
            if (!has(rec, "enablePemu")) user.enablePemu = false;
            var upgradeIcon = function (icon) {
                if (icon && typeof icon === "object") {
                    if (icon.iconsPanId === "app/resource/0") icon.iconsPanId = "ZELIcons";
                    if (icon.srcId === "app/resource/0") icon.srcId = "ZELIcons";
                }
            };
            upgradeIcon(user.logoutIcon);
            upgradeIcon(user.homeIcon);
            var prefs = env.preferences || {};
            var qrVersion = rec.pemuQrVersion !== undefined ? rec.pemuQrVersion : prefs.pemuQrVersion;
            var qr = typeof hooks.qrCode === "function" ? hooks.qrCode : User.qrCode;
            var code = qr(qrVersion, prefs.pemuQrType, model.pemuProjectId, user.pemuUserId);
            if (code !== "" && code !== undefined) user.pemuQrCode = code;
            repairInterface(model, user, env);
            if (typeof rec.createdBy === "string") creators.push({ node: node, name: rec.createdBy });
        });
        creators.forEach(function (c) {
            var by = model.getUserByName(c.name);
            if (by && by !== c.node) {
                c.node.data.createdBy = by;
                if (by.data.childsUsers.indexOf(c.node) < 0) by.data.childsUsers.push(c.node);
            }
        });

        // MQTT export, rules
        var mqtt = ModelCopy.isPlainObject(doc.MQTTExport) ? doc.MQTTExport : {};
        model.MQTT_Topics = new MQTT_Topics();
        model.MQTT_Topics.setFormat(mqtt.format);
        if (mqtt.tree !== undefined) model.MQTT_Topics.setTree(ModelCopy.deep(mqtt.tree));
        model.Rules = ModelCopy.isPlainObject(doc.Rules) ? ModelCopy.deep(doc.Rules) : {};

        if (typeof model === "object" && typeof globalThis !== "undefined" && globalThis.model && globalThis.model.instance === model) {
            var ns = globalThis.model;
            if (result.session.serverIP !== undefined) ns.lastIP = result.session.serverIP;
            if (result.session.serverPort !== undefined) ns.lastPort = result.session.serverPort;
            if (result.session.serverSerial !== undefined) ns.lastSerial = result.session.serverSerial;
            if (result.session.applicationId !== undefined) ns.lastApplicationId = result.session.applicationId;
            if (model.projectUUID !== undefined) ns.previousProjectUUID = model.projectUUID;
        }
        return result;
    }

    return {
        BUILTIN_GATEWAYS: BUILTIN_GATEWAYS,
        BUILTIN_COMPONENTS: BUILTIN_COMPONENTS,
        LINK_PARAMETERS: LINK_PARAMETERS,
        linkParametersOf: function (type) { return has(LINK_PARAMETERS, type) ? LINK_PARAMETERS[type].slice() : []; },
        addBuiltIns: addBuiltIns,
        write: write,
        read: read,
        filterByUserLevel: filterByUserLevel,
        checkUserInterfaceUIds: checkUserInterfaceUIds,
        userAppUi: userAppUi,
        pemuEnabled: pemuEnabled,
        isPlainFileName: plainFileName,
        repairIconLinks: repairIconLinks
    };
})();
