// The integrations' device editor window: the owner's saved structure (a component's or the Matter
// gateway's tree parameter) rebuilt from the member's catalogue, edited in VoiceEditorView, saved back
// when the window closes. Component choosers work on temporary owner parameters
// "gui/voice_comp_bind_<trait or field>", removed again on close.
//
// env: {model() -> Model, translate(text), alert(text), log(level, text), setParameter(owner, key, value),
//       refreshCustomData(owner), select(node) (the jump to a component), iftttIdentity(owner), cloud() -> IoT cloud address,
//       catalogue(member) -> catalogue; optional: log, width() / height() of the page}
function VoiceEditor(env) {
    this.env = env || {};
    this.$root = null;
    this.view = null;
    this.owner = null;
}

VoiceEditor.NS = ".voiceeditor";
VoiceEditor.BIND_PREFIX = "gui/voice_comp_bind_";
VoiceEditor.MEMBERS = {
    voice_control: { title: "Voice control manager", key: "gui/treeData", uuid: "voiceUuid" },
    homekit: { title: "HomeKit", key: "gui/treeData", uuid: "homekitUuid" },
    ifttt: { title: "ifttt manager", key: "gui/treeData", links: true },
    openai: { title: "OpenAI", key: "gui/treeData" },
    matter: { title: "Matter", key: "matter/treeData", uuid: "matterUuid" }
};

VoiceEditor.prototype.tr = function (t) {
    var v = this.env.translate(t);
    return v || t;
};

VoiceEditor.prototype.log = function (level, text) {
    if (typeof this.env.log === "function") this.env.log(level, text);
    else (level === "error" ? console.error : console.warn)(text);
};

VoiceEditor.prototype.model = function () { return this.env.model(); };

VoiceEditor.prototype.isOpen = function () { return !!this.$root; };

// A saved tree parameter as an object, or undefined when it does not read.
VoiceEditor.readTree = function (v) {
    if (typeof v === "string") {
        try { v = v === "" ? undefined : JSON.parse(v); } catch (e) { v = undefined; }
    }
    return VoiceStructure.isObject(v) ? v : undefined;
};

// {type, values} of a project component, for the field rules.
VoiceEditor.prototype.lookup = function (uid) {
    var m = this.model(), n = m && !VoiceStructure.unset(uid) ? m.getComponentByUid(String(uid)) : undefined;
    if (!n || !n.data) return undefined;
    var d = n.data.getDescriptor();
    return { type: n.data.getType(), values: d ? d.getArrayDescriptions() : [] };
};

VoiceEditor.prototype.choices = function (type) {
    var types = String(type).split(",").map(function (s) { return s.trim().replace(/^zel:/, ""); }), out = [], m = this.model();
    if (m) {
        m.walkComponents(function (n) {
            if (n && n.data && types.indexOf(n.data.getType()) >= 0) out.push({ uid: String(n.data.UId), name: String(n.data.getParamVal("name")) });
        });
    }
    return out;
};

VoiceEditor.prototype.open = function (owner, member, done) {
    if (this.$root) this.close();
    var spec = VoiceEditor.MEMBERS[member];
    var catalogue = this.env.catalogue(member);
    if (!spec || !catalogue) { this.log("error", "no device catalogue for " + String(member)); return null; }
    var self = this;
    this.owner = owner;
    this.member = member;
    this.spec = spec;
    this.done = done;
    this.levels = {};
    this.structure = new VoiceStructure(catalogue, { translate: function (t) { return self.tr(t); } });
    var saved = VoiceEditor.readTree(owner.getParamVal(spec.key));
    this.uuid = saved && spec.uuid ? saved[spec.uuid] : undefined;
    this.structure.load(saved || "");
    var lookup = function (uid) { return self.lookup(uid); };
    this.structure.walk(function (e) { if (!VoiceStructure.isRoom(e)) VoiceFieldRules.applyAll(e, lookup); });
    var w = typeof this.env.width === "function" ? this.env.width() : window.innerWidth;
    var h = typeof this.env.height === "function" ? this.env.height() : window.innerHeight;
    this.$root = jQuery("<div class=\"zm-voice-window\">");
    this.view = new VoiceEditorView(this.$root, this.handlers(), function (t) { return self.tr(t); });
    this.$root.dialog({
        modal: true, resizable: true, width: Math.max(300, Math.round(w * 0.87)), height: Math.max(200, Math.round(h * 0.87)),
        minWidth: 300, minHeight: 200, title: this.tr(spec.title), dialogClass: "zm-voice-dialog",
        position: { my: "center", at: "center", of: window },
        close: function () { self.closed(); }
    });
    var $w = this.$root.dialog("widget"), top = Window.topZIndex($w);
    if ((parseInt($w.css("z-index"), 10) || 0) <= top) $w.css("z-index", top + 1);
    this.view.build(catalogue);
    var first = this.structure.items[0];
    this.render(first ? first.id : undefined);
    return this;
};

VoiceEditor.prototype.handlers = function () {
    var self = this;
    return {
        add: function (type, target) { self.add(type, target); },
        move: function (id, room, position) {
            self.structure.moveElement(Number(id), room === null ? null : Number(room), position);
            self.render(Number(id));
        },
        select: function (id) { self.showProperties(Number(id)); },
        addRoom: function () { self.render(self.structure.addRoom().id); },
        remove: function (id) {
            self.structure.removeElement(Number(id));
            self.render(undefined);
        },
        rename: function (id, name) { self.rename(Number(id), name); },
        security: function (id, level, pin) { self.security(Number(id), level, pin); },
        field: function (id, ti, key, value) { self.field(Number(id), ti, key, value); },
        jump: function (uid) {
            var m = self.model(), n = m && !VoiceStructure.unset(uid) ? m.getComponentByUid(String(uid)) : undefined;
            if (n) self.env.select(n);
        }
    };
};

// Adds a device of the palette onto the target element (a room, a device, or nothing).
VoiceEditor.prototype.add = function (type, target) {
    var place = this.structure.dropPlace(target === undefined || target === null ? undefined : Number(target));
    var dev = this.structure.addDevice(type, place.room_id, place.position);
    if (!dev) {
        if (this.structure.refused === "limit") this.env.alert(this.tr("Limit reached!"));
        return null;
    }
    var self = this;
    VoiceFieldRules.applyAll(dev, function (uid) { return self.lookup(uid); });
    this.render(dev.id);
    return dev;
};

VoiceEditor.prototype.treeNodes = function () {
    var s = this.structure;
    var node = function (e) {
        var room = VoiceStructure.isRoom(e);
        return { id: e.id, name: e.name, kind: room ? "room" : (s.isKept(e.id) ? "kept" : "device"), children: room ? e.items.map(node) : undefined };
    };
    return s.items.map(node);
};

VoiceEditor.prototype.render = function (selectId) {
    if (!this.view) return;
    this.view.renderTree(this.treeNodes(), selectId);
    if (selectId === undefined) this.view.clearProperties(this.tr("Select a room or a device"));
    else this.showProperties(selectId);
};

VoiceEditor.prototype.properties = function (id) {
    var e = this.structure.getElementById(id), self = this;
    if (!e) return undefined;
    var room = VoiceStructure.isRoom(e);
    var p = { id: e.id, kind: room ? "room" : (this.structure.isKept(e.id) ? "kept" : "device"), name: e.name,
        nameError: VoiceStructure.nameError(e.name) };
    if (room || p.kind === "kept") return p;
    if (VoiceStructure.isObject(e.security)) { p.security = e.security; p.securityLevel = this.levels[e.id]; }
    p.traits = (e.traits || []).map(function (t) {
        var fields = [];
        Object.keys(t).forEach(function (k) {
            var f = t[k];
            if (!VoiceStructure.isField(f) || f.show === false) return;
            var v = VoiceStructure.valueOf(f), component = /^zel:/.test(f.type);
            var out = { key: k, text: f.text || k, type: f.type, value: v, min: f.min, max: f.max, values: f.values, placeholder: f.placeholder,
                required: VoiceStructure.required(f, e), empty: VoiceStructure.empty(v), component: component };
            if (component) out.choices = self.choices(f.type);
            if (f.type === "dropdown-langs-list") out.rows = (Array.isArray(v) ? v : []).map(function (r) { return { label: r.value, value: r.lang }; });
            if (f.type === "bind-list") {
                var names = VoiceFieldRules.descriptions(self.lookup(VoiceStructure.valueOf(t.currentActiveModeZelBind || t.zelBind)));
                out.rows = names.map(function (n, i) { return { label: n, value: Array.isArray(v) && v[i] !== undefined ? v[i] : "off" }; });
            }
            fields.push(out);
        });
        return { traitType: t.traitType, text: t.text || t.traitType, fields: fields };
    });
    if (this.spec.links) {
        var identity = this.env.iftttIdentity(this.owner);
        p.links = this.structure.links(e.id, identity, this.env.cloud());
    }
    return p;
};

VoiceEditor.prototype.showProperties = function (id) {
    var p = this.properties(id);
    if (p) this.view.showProperties(p);
    else this.view.clearProperties(this.tr("Select a room or a device"));
};

VoiceEditor.prototype.rename = function (id, name) {
    var e = this.structure.getElementById(id);
    if (!e || this.structure.isKept(id)) return;
    var error = VoiceStructure.nameError(name);
    this.view.markName(error);
    if (error) return;
    e.name = name;
    this.view.renameNode(id, name);
};

VoiceEditor.prototype.security = function (id, level, pin) {
    var e = this.structure.getElementById(id);
    if (!e || !VoiceStructure.isObject(e.security)) return;
    this.levels[id] = level;
    if (level === "ack") e.security = { ack: true, pin: "" };
    else if (level === "pin") {
        var n = Math.floor(Number(pin));
        e.security = { ack: false, pin: pin === "" || pin === undefined || !isFinite(n) ? "" : String(Math.min(99999999, Math.max(0, n))) };
    } else e.security = { ack: false, pin: "" };
};

VoiceEditor.prototype.field = function (id, ti, key, value) {
    var e = this.structure.getElementById(id), self = this;
    var t = e && e.traits ? e.traits[ti] : undefined, f = t ? t[key] : undefined;
    if (!VoiceStructure.isField(f)) return;
    if (/^zel:/.test(f.type)) {
        var uid = VoiceStructure.unset(value) ? "None" : String(value);
        this.env.setParameter(this.owner, VoiceEditor.BIND_PREFIX + (key === "zelBind" ? t.traitType : key), uid);
        f.value = uid === "None" ? null : uid;
    } else if (f.type === "dropdown-langs-list") {
        var rows = Array.isArray(VoiceStructure.valueOf(f)) ? VoiceStructure.valueOf(f) : [];
        f.value = rows.map(function (r, i) { return { value: r.value, lang: value[i] !== undefined ? value[i] : r.lang }; });
    } else {
        f.value = value;
    }
    VoiceFieldRules.apply(t, key, function (u) { return self.lookup(u); });
    this.showProperties(id);
};

// The tree as it is saved: {<uuid field>, items}.
VoiceEditor.prototype.savedTree = function () {
    var out = {};
    if (this.spec.uuid) out[this.spec.uuid] = this.uuid === undefined || this.uuid === null || this.uuid === "" ? this.newUuid() : this.uuid;
    out.items = this.structure.getJSON(true, true);
    return out;
};

VoiceEditor.prototype.newUuid = function () {
    if (this.member === "voice_control") {
        var id = VoiceEditor.readTree(this.owner.getParamVal("gui/voiceuuid"));
        if (id && typeof id.id === "string" && id.id.length === 12) return id.id;
        return VoiceStructure.voiceIdentity();
    }
    return ZelIds.uuid4();
};

VoiceEditor.prototype.close = function () {
    if (this.$root && this.$root.dialog("instance")) this.$root.dialog("close");
};

VoiceEditor.prototype.closed = function () {
    var owner = this.owner, done = this.done, spec = this.spec;
    try {
        var tree = this.savedTree();
        this.env.setParameter(owner, spec.key, tree);
    } catch (e) {
        this.log("error", "the device structure was not saved: " + (e && e.message ? e.message : e));
    }
    var data = owner ? owner.getData() : {};
    Object.keys(data || {}).forEach(function (k) { if (k.indexOf(VoiceEditor.BIND_PREFIX) === 0) owner.removeParam(k); });
    this.env.refreshCustomData(owner);
    var self = this;
    this.structure.missing().forEach(function (m) {
        self.log("warn", "required field empty: " + m.name + " (" + m.id + "), " + m.trait + "." + m.field);
    });
    if (this.view) this.view.destroy();
    this.view = null;
    this.$root.off(VoiceEditor.NS).dialog("destroy").remove();
    this.$root = null;
    this.owner = null;
    if (typeof done === "function") done();
};

VoiceEditor.prototype.destroy = function () { this.close(); };
