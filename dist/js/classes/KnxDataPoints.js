// KNX data point tables: the DPT list of the info and tuner choosers, the payload bindings of the KNX
// datapoint component, their labels, and the rebinding of a datapoint's fields when its DPT changes.
var KnxDataPoints = (function () {
    "use strict";
    var LIST = "./declarations/DataPointTypes.json";
    var BINDINGS = "./declarations/DptComponentBindings.json";
    var PARAM = "knx3/param/";
    var CAPITALS = ["RGB", "RGBW", "XYY", "ASCII", "UTF", "HVAC", "DHW", "DALI", "MBUS", "RF", "PLC", "PB", "CO2", "KWH",
        "MWH", "KVAH", "KVARH", "AB", "AHU", "PSU", "SAB", "ERL", "TIC", "MM", "LS", "HRS", "MIN", "SEC", "MSEC"];

    function parse(qt, file, fallback) {
        var text = qt ? qt.readFile(file) : "";
        var value = JSON.parse(text);
        if (value === null || typeof value !== typeof fallback || Array.isArray(value) !== Array.isArray(fallback)) throw new Error("unexpected content");
        return value;
    }

    // Reads both tables after the current task into target.DPT and target.DptComponentBindings; a table
    // that cannot be read leaves an empty one. done() runs after both.
    function load(qt, target, done) {
        setTimeout(function () {
            try { target.DPT = parse(qt, LIST, []); } catch (e) { console.error("unable to load DataPointTypes.json", e); target.DPT = []; }
            if (!target.DptComponentBindings) {
                try { target.DptComponentBindings = parse(qt, BINDINGS, {}); } catch (e) { console.error("unable to load DptComponentBindings.json", e); target.DptComponentBindings = {}; }
            }
            if (typeof done === "function") done();
        }, 0);
    }

    // The binding table, read now when it is not loaded yet.
    function bindings(qt, target) {
        if (target && target.DptComponentBindings && typeof target.DptComponentBindings === "object") return target.DptComponentBindings;
        var table;
        try { table = parse(qt, BINDINGS, {}); } catch (e) { console.error("unable to load DptComponentBindings.json"); table = {}; }
        if (target) target.DptComponentBindings = table;
        return table;
    }

    // Options of the info and tuner DPT choosers: "none", then main "." sub (unpadded) for each DPT.
    function chooserOptions(list) {
        var out = [{ value: "none", text: "none" }];
        (Array.isArray(list) ? list : []).forEach(function (d) {
            var value = String(d.main) + "." + String(d.sub);
            out.push({ value: value, text: value + " - " + d.name });
        });
        return out;
    }

    function prettyLabel(label) {
        var s = String(label === undefined || label === null ? "" : label).replace(/^DPT_/, "");
        return s.split("_").filter(function (w) { return w !== ""; }).map(function (w) {
            var upper = w.toUpperCase();
            if (CAPITALS.indexOf(upper) >= 0) return upper;
            if (!/^[A-Za-z]/.test(w)) return w;
            return w.charAt(0).toUpperCase() + w.slice(1).toLowerCase();
        }).join(" ");
    }

    // The datapoint's DPT drop-down: "None", then every binding key with its pretty label.
    function dptOptions(table) {
        var out = [{ value: "", text: "None" }];
        Object.keys(table || {}).forEach(function (key) {
            out.push({ value: key, text: key + " - " + prettyLabel(table[key] && table[key].label) });
        });
        return out;
    }

    function fields(table, dpt) {
        var entry = table && Object.prototype.hasOwnProperty.call(table, dpt) ? table[dpt] : undefined;
        var params = entry && entry.payload && Array.isArray(entry.payload.params) ? entry.payload.params : [];
        return params.map(function (p) {
            var component = p && p.component && typeof p.component === "object" ? p.component : {};
            return { id: String(p.id), type: component.type, component: component };
        });
    }

    // Stores the new DPT and drops the bindings of fields it lacks; answers its fields.
    function changeDpt(component, table, dpt) {
        component.setParamVal("knx3/dpt", dpt);
        var keep = {};
        var list = fields(table, dpt);
        list.forEach(function (f) { keep[f.id] = true; });
        Object.keys(component.getData()).forEach(function (key) {
            if (key.indexOf(PARAM) !== 0) return;
            var id = key.slice(PARAM.length).replace(/_uuid$/, "");
            if (!keep[id]) component.removeParam(key);
        });
        return list;
    }

    // One row per field of the stored DPT: its id, the component type and the bound UId ("None" unbound).
    function fieldRows(component, table) {
        return fields(table, component.getParamVal("knx3/dpt")).map(function (f) {
            var v = component.getParamVal(PARAM + f.id);
            return { id: f.id, type: f.type, key: PARAM + f.id, value: v === undefined || v === "" ? "None" : String(v) };
        });
    }

    return { load: load, bindings: bindings, chooserOptions: chooserOptions, prettyLabel: prettyLabel, dptOptions: dptOptions,
        fields: fields, changeDpt: changeDpt, fieldRows: fieldRows, PARAM: PARAM };
})();
