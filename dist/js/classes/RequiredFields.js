// Required fields: the rules of declarations/requiredFields.json judged against components and
// gateways, the issues they find, and the marks in the open panel and the tree rows.
//
// `options` (all optional): {model() -> the project model, read(path) -> text, translate(text),
//   schedule(fn) (runs fn on the next turn of the event loop), rowOf(node) and gatewayRowOf(node) -> the
//   tree row element or null, openPanel() -> {element, component} or undefined, log(level, text)}.
function RequiredFields(options) {
    options = options || {};
    this.m_fnModel = typeof options.model === "function" ? options.model : function () {
        return typeof zelManager !== "undefined" ? zelManager : undefined;
    };
    this.m_fnRead = typeof options.read === "function" ? options.read : function () { return ""; };
    this.m_fnTranslate = typeof options.translate === "function" ? options.translate : function (t) {
        return typeof _D === "function" ? _D(t) : t;
    };
    this.m_fnSchedule = typeof options.schedule === "function" ? options.schedule : function (fn) { setTimeout(fn, 0); };
    this.m_fnRowOf = typeof options.rowOf === "function" ? options.rowOf : function () { return null; };
    this.m_fnGatewayRowOf = typeof options.gatewayRowOf === "function" ? options.gatewayRowOf : function () { return null; };
    this.m_fnOpenPanel = typeof options.openPanel === "function" ? options.openPanel : function () { return undefined; };
    this.m_fnLog = typeof options.log === "function" ? options.log : function (level, text) {
        (level === "warn" ? console.warn : console.log)(text);
    };
    this.m_oRules = undefined;
    this.m_oIssues = new WeakMap();
    // what has been checked at least once (a component added since the last check has not)
    this.m_oChecked = new WeakSet();
    this.m_oGroupLevels = new WeakMap();
    this.m_aQueue = [];
    this.m_bScheduled = false;
}

RequiredFields.RULES_PATH = "declarations/requiredFields.json";

RequiredFields.PROBLEMS = {
    missing: "Required",
    number: "Not a number",
    integer: "Not an integer",
    range: "Out of range",
    url: "Invalid URL",
    mac: "Invalid MAC address",
    removed: "Linked component removed",
    gateway: "Gateway removed",
    type: "Wrong component type",
    unusable: "Can't link this component",
    linked: "Linked component has errors"
};

RequiredFields.GROUP_TEXT = "Some components have missing or invalid fields";
RequiredFields.NEVER_LINKED = ["label", "logic_zm_channel"];
RequiredFields.BADGE_CLASS = "zm-required-badge";
RequiredFields.LABEL_CLASS = "zm-required-label";
RequiredFields.MISSING_CLASS = "zm-missing";

RequiredFields.install = function (win, options) {
    RequiredFields.instance = new RequiredFields(options);
    return RequiredFields.instance;
};

// ---- rules ----

RequiredFields.emptyRules = function () {
    return { types: Object.create(null), gateways: Object.create(null), links: Object.create(null) };
};

// Copies one member (id -> list) into a map without inherited names.
RequiredFields.copyTable = function (src, into) {
    if (!src || typeof src !== "object" || Array.isArray(src)) return;
    Object.keys(src).forEach(function (k) {
        if (k === "__proto__" || k === "constructor" || k === "prototype" || !Array.isArray(src[k])) return;
        into[k] = src[k];
    });
};

RequiredFields.prototype.rules = function () {
    if (this.m_oRules) return this.m_oRules;
    var rules = RequiredFields.emptyRules();
    try {
        var doc = JSON.parse(this.m_fnRead(RequiredFields.RULES_PATH));
        if (!doc || typeof doc !== "object" || Array.isArray(doc)) throw new Error("not an object");
        RequiredFields.copyTable(doc.types, rules.types);
        RequiredFields.copyTable(doc.gateways, rules.gateways);
        RequiredFields.copyTable(doc.links, rules.links);
    } catch (e) {
        this.m_fnLog("warn", "declarations/requiredFields.json not loaded: " + (e && e.message ? e.message : e));
        rules = RequiredFields.emptyRules();
    }
    this.m_oRules = rules;
    return rules;
};

// One rule per key (a rule with `keys` stands for one rule per key).
RequiredFields.expand = function (list) {
    var out = [];
    (Array.isArray(list) ? list : []).forEach(function (r) {
        if (!r || typeof r !== "object") return;
        if (Array.isArray(r.keys)) {
            r.keys.forEach(function (k) {
                var copy = {};
                Object.keys(r).forEach(function (f) { if (f !== "keys") copy[f] = r[f]; });
                copy.key = k;
                out.push(copy);
            });
        } else if (typeof r.key === "string") {
            out.push(r);
        }
    });
    return out;
};

// ---- values ----

RequiredFields.isEmpty = function (v) {
    if (v === undefined || v === null) return true;
    if (typeof v === "string") { var t = v.trim(); return t === "" || t === "None"; }
    if (Array.isArray(v)) return v.length === 0;
    return false;
};

RequiredFields.matches = function (v, expected) {
    var list = Array.isArray(expected) ? expected : [expected];
    for (var i = 0; i < list.length; i++) {
        var e = list[i];
        if (e === "") { if (RequiredFields.isEmpty(v)) return true; continue; }
        if (e === "*") { if (!RequiredFields.isEmpty(v)) return true; continue; }
        if (v === e || (v !== undefined && v !== null && typeof v !== "object" && String(v) === String(e))) return true;
    }
    return false;
};

// A list value: an array, or the JSON text of one; undefined when it is neither.
RequiredFields.listOf = function (v) {
    if (Array.isArray(v)) return v;
    if (typeof v === "string") {
        if (v.trim() === "") return [];
        try { var p = JSON.parse(v); return Array.isArray(p) ? p : undefined; } catch (e) { return undefined; }
    }
    return undefined;
};

RequiredFields.itemUId = function (item) {
    if (item !== null && typeof item === "object") return item.UId !== undefined ? item.UId : item.uid;
    return item;
};

RequiredFields.URL = /^[A-Za-z][A-Za-z0-9+.\-]*:\/\/\S/;
RequiredFields.MAC = /^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$/;
RequiredFields.INTEGER = /^[+-]?\d+$/;

// ---- checking ----

RequiredFields.prototype.gatewayOf = function (owner) {
    var m = this.m_fnModel();
    var v = owner.getParamVal("gateway");
    if (v === undefined || v === null || v === "") return { set: false };
    var node = v && v.data instanceof Gateway ? v : undefined;
    if (node) {
        var live = node.tParent !== undefined && m && m.getGatewayByUid(node.data.UId) === node;
        return live ? { set: true, node: node } : { set: true };
    }
    var found = m ? m.getGatewayByUid(v) : undefined;
    return found ? { set: true, node: found } : { set: true };
};

RequiredFields.prototype.hasError = function (component) {
    var issues = this.m_oIssues.get(component) || [];
    for (var i = 0; i < issues.length; i++) if (issues[i].level === "error") return true;
    return false;
};

// The problem of one reference, or null when it is usable. `asTwin`: a "_uuid" companion, where a group may be named.
RequiredFields.prototype.refProblem = function (value, rule, asTwin) {
    if (RequiredFields.isEmpty(value)) return "removed";
    var m = this.m_fnModel();
    var node = m ? m.getComponentByUid(value) : undefined;
    if (!node) return "removed";
    var t = node.data;
    var type = t.getType();
    if (RequiredFields.NEVER_LINKED.indexOf(type) >= 0) return "unusable";
    if (type === "group") { if (!asTwin) return "unusable"; }
    else if (!this.gatewayOf(t).node) return "unusable";
    if (rule && Array.isArray(rule.linkTypes) && rule.linkTypes.indexOf(type) < 0) return "type";
    if (this.hasError(t)) return "linked";
    return null;
};

// The problem of a rule's value, or null.
RequiredFields.prototype.judge = function (rule, value, present) {
    var kind = rule.kind || "value";
    if (!present && rule.absentOk) return null;
    if (kind === "links" || kind === "list") {
        var list = RequiredFields.listOf(value);
        if (list === undefined) return "missing";
        if (list.length === 0) return rule.optional ? null : "missing";
        if (kind === "list") return null;
        for (var i = 0; i < list.length; i++) {
            var p = this.refProblem(RequiredFields.itemUId(list[i]), rule, false);
            if (p) return p;
        }
        return null;
    }
    if (kind === "bool") {
        if (value === undefined || value === null || value === "") return rule.optional ? null : "missing";
        if (value === true || value === false || value === 0 || value === 1) return null;
        if (typeof value === "string" && /^(true|false)$/i.test(value.trim())) return null;
        return "missing";
    }
    var empty = RequiredFields.isEmpty(value);
    if (!empty && kind === "knx") {
        var parts = String(value).split("/");
        empty = parts.length !== 3 || parts.some(function (s) { return s.trim() === ""; });
    }
    if (!empty && kind === "host") empty = String(value).trim() === "0.0.0.0";
    if (empty) return rule.optional ? null : "missing";
    var text = typeof value === "string" ? value.trim() : value;
    switch (kind) {
        case "number":
            if ((typeof text !== "number" && typeof text !== "string") || !isFinite(Number(text))) return "number";
            return typeof rule.min === "number" && Number(text) < rule.min ? "range" : null;
        case "integer":
            if ((typeof text !== "number" && typeof text !== "string") || !RequiredFields.INTEGER.test(String(text))) return "integer";
            return typeof rule.min === "number" && Number(text) < rule.min ? "range" : null;
        case "url": return typeof text === "string" && RequiredFields.URL.test(text) ? null : "url";
        case "mac": return typeof text === "string" && RequiredFields.MAC.test(text) ? null : "mac";
        case "link": return this.refProblem(text, rule, false);
        default: return null;
    }
};

RequiredFields.prototype.applies = function (rule, owner, protocol) {
    if (Array.isArray(rule.protocols) && rule.protocols.indexOf(protocol) < 0) return false;
    if (Array.isArray(rule.notProtocols) && rule.notProtocols.indexOf(protocol) >= 0) return false;
    if (rule.when && typeof rule.when === "object") {
        var keys = Object.keys(rule.when);
        for (var i = 0; i < keys.length; i++) {
            if (!RequiredFields.matches(owner.getParamVal(keys[i]), rule.when[keys[i]])) return false;
        }
    }
    return true;
};

RequiredFields.prototype.rulesFor = function (table, id, owner, protocol) {
    var self = this;
    var own = typeof id === "string" && Object.prototype.hasOwnProperty.call(table, id) ? table[id] : [];
    var all = RequiredFields.expand(own).concat(RequiredFields.expand(table["*"]));
    return all.filter(function (r) { return self.applies(r, owner, protocol); });
};

RequiredFields.prototype.judgeAll = function (rules, owner, issues, checked) {
    var self = this;
    var data = owner.getData();
    rules.forEach(function (rule) {
        checked[rule.key] = true;
        var present = Object.prototype.hasOwnProperty.call(data, rule.key);
        var problem = self.judge(rule, owner.getParamVal(rule.key), present);
        if (!problem) return;
        var level = rule.level === "warning" ? "warning" : "error";
        if (rule.kind === "links" && problem !== "missing") level = "error";
        issues.push({ key: rule.key, label: typeof rule.label === "string" ? rule.label : rule.key, level: level, problem: problem });
    });
};

RequiredFields.prototype.check = function (oComponent) {
    if (!(oComponent instanceof Component) || oComponent.getType() === "group") return [];
    var gw = this.gatewayOf(oComponent);
    if (gw.set && !gw.node) return [{ key: "gateway", label: "Gateway", level: "error", problem: "gateway" }];
    var protocol = gw.node ? gw.node.data.getProtocol() : undefined;
    var issues = [], checked = Object.create(null);
    this.judgeAll(this.rulesFor(this.rules().types, oComponent.getType(), oComponent, protocol), oComponent, issues, checked);
    var self = this;
    Object.keys(oComponent.getData()).forEach(function (k) {
        if (k.length <= 5 || k.slice(-5) !== "_uuid") return;
        var companion = k.slice(0, -5);
        if (checked[companion]) return;
        var v = oComponent.getParamVal(companion);
        if (RequiredFields.isEmpty(v)) return;
        var list = RequiredFields.listOf(v);
        var items = Array.isArray(v) || (list !== undefined && typeof v === "string" && v.trim().charAt(0) === "[") ? list : [v];
        for (var i = 0; i < items.length; i++) {
            var p = self.refProblem(RequiredFields.itemUId(items[i]), undefined, true);
            if (p && p !== "removed") {
                issues.push({ key: companion, label: companion, level: "error", problem: p });
                break;
            }
        }
    });
    return issues;
};

RequiredFields.prototype.checkGateway = function (oGateway) {
    if (!(oGateway instanceof Gateway)) return [];
    var issues = [];
    this.judgeAll(this.rulesFor(this.rules().gateways, oGateway.getProtocol(), oGateway, oGateway.getProtocol()), oGateway, issues, Object.create(null));
    return issues;
};

RequiredFields.prototype.issuesOf = function (obj) { return (this.m_oIssues.get(obj) || []).slice(); };

RequiredFields.prototype.groupLevel = function (node) { return this.m_oGroupLevels.get(node); };

RequiredFields.prototype.issueText = function (issue) {
    var tr = this.m_fnTranslate;
    var label = String(tr(issue.label)).replace(/:\s*$/, "");
    return label + ": " + tr(RequiredFields.PROBLEMS[issue.problem] || issue.problem);
};

// Every reference listed for the component's type that holds "" becomes "None".
RequiredFields.prototype.repair = function (oComponent) {
    var links = this.rules().links;
    var type = oComponent && oComponent.getType ? oComponent.getType() : undefined;
    if (typeof type !== "string" || !Object.prototype.hasOwnProperty.call(links, type)) return;
    links[type].forEach(function (k) { if (oComponent.getParamVal(k) === "") oComponent.addParamVal(k, "None"); });
};

RequiredFields.sameIssues = function (a, b) {
    a = a || []; b = b || [];
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) {
        if (a[i].key !== b[i].key || a[i].level !== b[i].level || a[i].problem !== b[i].problem) return false;
    }
    return true;
};

// ---- whole project and queue ----

RequiredFields.prototype.componentNodes = function () {
    var m = this.m_fnModel(), out = [];
    if (m) m.walkComponents(function (n) { out.push(n); });
    return out;
};

// Level of each group from its descendants, bottom-up: "error" when any has an error, else "warning" when any has an issue.
// `shallow`: the child groups keep the levels already known (only the group itself is reckoned again).
RequiredFields.prototype.computeGroupLevel = function (node, shallow) {
    var self = this, level;
    node.children.forEach(function (child) {
        var group = child.data && child.data.getType() === "group";
        var l = !group ? undefined : (shallow ? self.m_oGroupLevels.get(child) : self.computeGroupLevel(child));
        (self.m_oIssues.get(child.data) || []).forEach(function (i) { if (i.level === "error") l = "error"; else if (!l) l = "warning"; });
        if (l === "error" || (l === "warning" && !level)) level = l;
    });
    if (level) this.m_oGroupLevels.set(node, level); else this.m_oGroupLevels.delete(node);
    return level;
};

RequiredFields.prototype.refreshAll = function () {
    var m = this.m_fnModel();
    if (!m) return;
    this.m_oIssues = new WeakMap();
    this.m_oChecked = new WeakSet();
    this.m_oGroupLevels = new WeakMap();
    var nodes = this.componentNodes();
    // A reference to a component with errors is judged from the previous pass: repeat until nothing
    // changes (each pass carries the errors one link further, so this ends within n + 1 passes).
    for (var pass = 0; pass <= nodes.length + 1; pass++) {
        var changed = false;
        for (var i = 0; i < nodes.length; i++) {
            var c = nodes[i].data;
            var issues = this.check(c);
            if (!RequiredFields.sameIssues(issues, this.m_oIssues.get(c))) { changed = true; }
            this.store(c, issues);
        }
        if (!changed) break;
    }
    var self = this;
    m.getComponentsRoot().children.forEach(function (n) { if (n.data.getType() === "group") self.computeGroupLevel(n); });
    nodes.forEach(function (n) { self.decorateRow(n); });
    m.getGateways().forEach(function (n) {
        self.store(n.data, self.checkGateway(n.data));
        self.decorateGatewayRow(n);
    });
    this.markOpenPanel();
};

// Keeps what a check found for a component or gateway.
RequiredFields.prototype.store = function (obj, issues) {
    this.m_oChecked.add(obj);
    if (issues.length) this.m_oIssues.set(obj, issues); else this.m_oIssues.delete(obj);
};

RequiredFields.prototype.changed = function (obj) {
    if (!obj || this.m_aQueue.indexOf(obj) >= 0) return;
    this.m_aQueue.push(obj);
    if (this.m_bScheduled) return;
    this.m_bScheduled = true;
    var self = this;
    this.m_fnSchedule(function () { self.flush(); });
};

RequiredFields.prototype.flush = function () {
    var queue = this.m_aQueue;
    this.m_aQueue = [];
    this.m_bScheduled = false;
    var m = this.m_fnModel();
    if (!m) return;
    var self = this;
    queue.forEach(function (obj) {
        var o = obj instanceof Node ? obj.data : obj;
        if (o instanceof Gateway) {
            self.store(o, self.checkGateway(o));
            var gn = m.getGatewayByUid(o.UId);
            if (gn) self.decorateGatewayRow(gn);
            return;
        }
        if (!(o instanceof Component)) return;
        self.store(o, self.check(o));
        var node = m.getComponentByUid(o.UId);
        if (!node || node.data !== o) return;
        self.decorateRow(node);
        // Only the groups above it can change, each from its children.
        for (var p = node.tParent; p && p.data instanceof Component; p = p.tParent) {
            self.computeGroupLevel(p, true);
            self.decorateRow(p);
        }
    });
    this.markOpenPanel();
};

// ---- marks ----

RequiredFields.prototype.badge = function (row, level, lines) {
    if (!row || !row.ownerDocument) return;
    var old = row.querySelectorAll("." + RequiredFields.BADGE_CLASS);
    for (var i = 0; i < old.length; i++) old[i].parentNode.removeChild(old[i]);
    if (!level) return;
    var b = row.ownerDocument.createElement("span");
    b.className = RequiredFields.BADGE_CLASS + " zm-required-" + level;
    b.textContent = "!";
    b.title = lines.join("\n");
    row.appendChild(b);
};

RequiredFields.prototype.decorateRow = function (node) {
    if (!node || !node.data) return;
    var row = this.m_fnRowOf(node);
    if (node.data.getType() === "group") {
        var level = this.m_oGroupLevels.get(node);
        this.badge(row, level, level ? [this.m_fnTranslate(RequiredFields.GROUP_TEXT)] : []);
        return;
    }
    var issues = this.m_oIssues.get(node.data) || [];
    var self = this;
    var lvl = issues.length ? (issues.some(function (i) { return i.level === "error"; }) ? "error" : "warning") : undefined;
    this.badge(row, lvl, issues.map(function (i) { return self.issueText(i); }));
};

// A row of the tree or a gateway card just built: its badge at once, and, for what was never checked (a
// component just added), a check on the next turn.
RequiredFields.prototype.rowBuilt = function (node) {
    if (!node || !node.data) return;
    if (node.data instanceof Gateway) this.decorateGatewayRow(node); else this.decorateRow(node);
    if (!this.m_oChecked.has(node.data)) this.changed(node.data);
};

RequiredFields.prototype.decorateGatewayRow = function (node) {
    if (!node || !node.data) return;
    var issues = this.m_oIssues.get(node.data) || [];
    var self = this;
    var lvl = issues.length ? (issues.some(function (i) { return i.level === "error"; }) ? "error" : "warning") : undefined;
    this.badge(this.m_fnGatewayRowOf(node), lvl, issues.map(function (i) { return self.issueText(i); }));
};

RequiredFields.attr = function (v) { return String(v).replace(/["\\]/g, "\\$&"); };

// The text element that labels a field: its <label for>, else the nearest preceding element with text
// within three levels up.
RequiredFields.labelOf = function (field) {
    var doc = field.ownerDocument;
    if (field.id) {
        var l = doc.querySelector('label[for="' + RequiredFields.attr(field.id) + '"]');
        if (l) return l;
    }
    var el = field;
    for (var depth = 0; depth < 3 && el; depth++) {
        for (var s = el.previousElementSibling; s; s = s.previousElementSibling) {
            if (s.querySelector && s.querySelector("input, select, textarea")) continue;
            if (s.textContent.trim() !== "") return s;
        }
        el = el.parentElement;
    }
    return null;
};

RequiredFields.prototype.clearMarks = function (root) {
    [RequiredFields.LABEL_CLASS, RequiredFields.MISSING_CLASS].forEach(function (cls) {
        var list = root.querySelectorAll("." + cls);
        for (var i = 0; i < list.length; i++) {
            list[i].classList.remove(cls);
            if (cls === RequiredFields.MISSING_CLASS && list[i].hasAttribute("data-zm-required-title")) {
                list[i].setAttribute("title", list[i].getAttribute("data-zm-required-title"));
                list[i].removeAttribute("data-zm-required-title");
                if (list[i].getAttribute("title") === "") list[i].removeAttribute("title");
            }
        }
    });
};

RequiredFields.prototype.markFields = function (root, scopes, rules, issues) {
    var self = this;
    var find = function (key) {
        for (var i = 0; i < scopes.length; i++) {
            var hit = root.querySelector(scopes[i] + '[zel-manager-id="' + RequiredFields.attr(key) + '"]');
            if (hit) return hit;
        }
        return null;
    };
    rules.forEach(function (rule) {
        var field = find(rule.key);
        if (!field || (field.type === "checkbox")) return;
        var label = RequiredFields.labelOf(field);
        if (label) label.classList.add(RequiredFields.LABEL_CLASS);
    });
    issues.forEach(function (issue) {
        var field = find(issue.key);
        if (!field) return;
        if (!field.classList.contains(RequiredFields.MISSING_CLASS)) {
            field.setAttribute("data-zm-required-title", field.getAttribute("title") || "");
        }
        field.classList.add(RequiredFields.MISSING_CLASS);
        field.setAttribute("title", self.issueText(issue));
    });
};

RequiredFields.toElement = function (el) {
    if (el && el.jquery) el = el[0];
    return el && typeof el.querySelectorAll === "function" ? el : null;
};

RequiredFields.prototype.markPanel = function (element, oComponent) {
    var root = RequiredFields.toElement(element);
    if (!root || !(oComponent instanceof Component)) return;
    this.clearMarks(root);
    var gw = this.gatewayOf(oComponent);
    var protocol = gw.node ? gw.node.data.getProtocol() : undefined;
    var scopes = ['[zel-manager-components="mainframe"] ', '[zel-manager-components="bottom"] '];
    if (protocol !== undefined) scopes.push('.protocols[zel-manager-protocol="' + RequiredFields.attr(protocol) + '"] ');
    var rules = this.rulesFor(this.rules().types, oComponent.getType(), oComponent, protocol);
    this.markFields(root, scopes, rules, this.check(oComponent));
};

RequiredFields.prototype.markGatewayPanel = function (element, oGateway) {
    var root = RequiredFields.toElement(element);
    if (!root || !(oGateway instanceof Gateway)) return;
    this.clearMarks(root);
    var rules = this.rulesFor(this.rules().gateways, oGateway.getProtocol(), oGateway, oGateway.getProtocol());
    this.markFields(root, [""], rules, this.checkGateway(oGateway));
};

RequiredFields.prototype.markOpenPanel = function () {
    var open = this.m_fnOpenPanel();
    if (!open || !open.element) return;
    if (open.component instanceof Component) this.markPanel(open.element, open.component);
    else if (open.gateway instanceof Gateway) this.markGatewayPanel(open.element, open.gateway);
};
