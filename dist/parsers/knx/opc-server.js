// ETS group list (".esf") reader: tab-separated lines "Main.Middle.a/b/c", group name, type, level under a
// title line, turned into the main group / middle group / group tree of the ETS group window. Names and
// numbers go into the nodes' markup escaped, so a name is always shown as text.
var OpcServer = (function () {
    "use strict";
    var TARGET = "/data/project/assets/imports/knx/project.json";

    function esc(text) {
        return String(text).replace(/[&<>"']/g, function (c) {
            return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;" }[c];
        });
    }

    function label(number, name) {
        return "<span>" + esc(number) + "</span>&nbsp;<span class=\"name\">" + esc(name) + "</span>";
    }

    function parse(text) {
        var lines = String(text).split(/\r?\n/).slice(1);
        var tree = [];
        lines.forEach(function (line) {
            if (line.trim() === "") return;
            var f = line.split("\t");
            var desc = f[0] || "", name = f[1] || "", type = f[2] || "";
            var first = desc.indexOf("."), last = desc.lastIndexOf(".");
            if (first < 0 || last <= first) throw new Error("not a group line: " + line.slice(0, 80));
            var mainName = desc.slice(0, first), middleName = desc.slice(first + 1, last), address = desc.slice(last + 1).trim();
            var parts = address.split("/");
            if (parts.length !== 3) throw new Error("not a group address: " + address.slice(0, 20));
            var mainData = label(parts[0], mainName);
            var main = tree.filter(function (n) { return n.data === mainData; })[0];
            if (!main) {
                main = { data: mainData, title: mainName, state: "open", type: type, attr: { rel: "knx-main-group" }, children: [] };
                tree.push(main);
            }
            var middleData = label(parts[1], middleName);
            var middle = main.children.filter(function (n) { return n.data === middleData; })[0];
            if (!middle) {
                middle = { data: middleData, title: middleName, type: type, attr: { rel: "knx-intermediate-group" }, children: [] };
                main.children.push(middle);
            }
            middle.children.push({ data: label(parts[2], name), title: name, type: type,
                attr: { rel: "knx-group", "knx-group-address": address, title: address } });
        });
        return tree;
    }

    // The "Load file" step: env {qt, alert, open(tree)}; the file's text is in window["knx/opc"].
    function run(env) {
        var tree;
        try {
            tree = parse(window["knx/opc"]);
        } catch (e) {
            console.error(e);
            env.alert("KNX OPC server file parsing error");
            return undefined;
        }
        var ok = false;
        try {
            ok = env.qt.writeAbsoluteFile(env.qt.applicationPath() + TARGET, JSON.stringify(tree));
        } catch (e) {
            ok = false;
        }
        if (ok !== true && ok !== "true") {
            env.alert("KNX OPC file import failed!");
            throw new Error("KNX OPC file import failed!");
        }
        delete window["knx/opc"];
        if (typeof env.open === "function") env.open(tree);
        return tree;
    }

    return { parse: parse, run: run, TARGET: TARGET };
})();
