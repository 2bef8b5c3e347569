// The rooms and devices an integration exposes, built from its device catalogue (VoiceCatalogues).
// Entries are rooms {id, name, type "room", nodeType "ROOM", items} or devices {id, name, deviceType,
// type "device", nodeType "DEVICE", nicknames, traits, security}; a trait record holds its traitType
// and one field record ({text, type, default, value ...}) per field. Ids are integers unique in the
// structure. A saved device whose type the catalogue lacks is kept as it was saved and written back
// unchanged.
//
// options: {translate(text), limit (devices, default 500)}
function VoiceStructure(catalogue, options) {
    this.catalogue = catalogue || { categories: {}, traits: {} };
    this.options = options || {};
    this.items = [];
    this.kept = {};
}

VoiceStructure.LIMIT = 500;
VoiceStructure.DESCRIPTIVE = ["text", "type", "show", "functions", "min", "max", "values", "placeholder", "required", "requiredFor", "links"];
VoiceStructure.UNSAFE = ["__proto__", "constructor", "prototype"];
VoiceStructure.ROOM = "ROOM";
VoiceStructure.DEVICE = "DEVICE";

VoiceStructure.isObject = function (v) { return v !== null && typeof v === "object" && !Array.isArray(v); };

// A field record: a plain object with a type text and a default.
VoiceStructure.isField = function (v) {
    return VoiceStructure.isObject(v) && typeof v.type === "string" && Object.prototype.hasOwnProperty.call(v, "default");
};

VoiceStructure.deepClone = function (v) {
    if (Array.isArray(v)) return v.map(VoiceStructure.deepClone);
    if (!VoiceStructure.isObject(v)) return v;
    var out = {};
    Object.keys(v).forEach(function (k) {
        if (VoiceStructure.UNSAFE.indexOf(k) < 0) out[k] = VoiceStructure.deepClone(v[k]);
    });
    return out;
};

VoiceStructure.isRoom = function (e) {
    return VoiceStructure.isObject(e) && (e.nodeType === VoiceStructure.ROOM || (e.nodeType === undefined && e.type === "room"));
};

// The value a field stands for: its value, else its default.
VoiceStructure.valueOf = function (field) {
    if (!VoiceStructure.isField(field)) return field;
    return field.value !== undefined ? field.value : field.default;
};

// A component reference that names nothing.
VoiceStructure.unset = function (v) { return v === undefined || v === null || v === "" || v === "None"; };

// Puts the saved values of `old` back into the fresh template `fresh`: a field record takes the saved
// value; trait records are matched by traitType; records merge recursively; keys the template lacks
// are left out. Answers `fresh`.
VoiceStructure.devalueify = function (old, fresh) {
    var S = VoiceStructure;
    if (!S.isObject(old) || !S.isObject(fresh)) return fresh;
    Object.keys(old).forEach(function (k) {
        if (S.UNSAFE.indexOf(k) >= 0 || !Object.prototype.hasOwnProperty.call(fresh, k)) return;
        var o = old[k], f = fresh[k];
        if (S.isField(f)) {
            if (S.isField(o)) { if (o.value !== undefined) f.value = S.deepClone(o.value); } else f.value = S.deepClone(o);
        } else if (Array.isArray(f) && Array.isArray(o)) {
            if (k === "traits") {
                o.forEach(function (ot) {
                    var ft = S.isObject(ot) ? f.filter(function (x) { return S.isObject(x) && x.traitType === ot.traitType; })[0] : undefined;
                    if (ft) S.devalueify(ot, ft);
                });
            } else {
                fresh[k] = S.deepClone(o);
            }
        } else if (S.isObject(f) && S.isObject(o)) {
            S.devalueify(o, f);
        } else if (!S.isObject(o) && !Array.isArray(o)) {
            fresh[k] = o;
        }
    });
    return fresh;
};

// Twelve characters of `alphabet` from crypto.getRandomValues, drawing again any byte past the last
// whole multiple of the alphabet's size (no modulo bias).
VoiceStructure.randomText = function (alphabet, length, fill) {
    fill = fill || function (bytes) { return crypto.getRandomValues(bytes); };
    var n = alphabet.length, limit = 256 - (256 % n), out = "";
    while (out.length < length) {
        var bytes = new Uint8Array(length * 2);
        fill(bytes);
        for (var i = 0; i < bytes.length && out.length < length; i++) {
            if (bytes[i] < limit) out += alphabet.charAt(bytes[i] % n);
        }
    }
    return out;
};

VoiceStructure.voiceIdentity = function (fill) { return VoiceStructure.randomText("0123456789", 12, fill); };
VoiceStructure.iftttIdentity = function (fill) { return VoiceStructure.randomText("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 12, fill); };

// A device name: 1 to 64 characters without quote or double-quote characters.
VoiceStructure.nameError = function (name) {
    var s = typeof name === "string" ? name : "";
    if (s.length < 1) return "Field required!";
    if (s.length > 64) return "At most 64 characters";
    if (/["']/.test(s)) return "Quotes are not allowed";
    return "";
};

VoiceStructure.prototype.tr = function (text) {
    var t = this.options.translate;
    return typeof t === "function" ? t(text) || text : text;
};

VoiceStructure.prototype.limit = function () {
    var n = Number(this.options.limit);
    return n > 0 ? n : VoiceStructure.LIMIT;
};

// Every element, depth first, with its parent room (null at the root) and its list.
VoiceStructure.prototype.walk = function (fn) {
    var visit = function (list, parent) {
        for (var i = 0; i < list.length; i++) {
            if (fn(list[i], parent, list, i) === false) return false;
            if (VoiceStructure.isRoom(list[i]) && Array.isArray(list[i].items) && visit(list[i].items, list[i]) === false) return false;
        }
        return true;
    };
    visit(this.items, null);
};

VoiceStructure.prototype.nextId = function () {
    var top = 0;
    this.walk(function (e) { var n = Number(e.id); if (Number.isInteger(n) && n > top) top = n; });
    return top + 1;
};

VoiceStructure.prototype.deviceCount = function () {
    var n = 0;
    this.walk(function (e) { if (!VoiceStructure.isRoom(e)) n++; });
    return n;
};

VoiceStructure.prototype.rooms = function () { return this.items.filter(VoiceStructure.isRoom); };

VoiceStructure.prototype.usable = function (id) {
    var n = Number(id);
    return id !== undefined && id !== null && id !== "" && Number.isInteger(n) && n >= 0 && !this.getElementById(n);
};

VoiceStructure.prototype.getElementById = function (id) {
    var found;
    this.walk(function (e) { if (String(e.id) === String(id)) { found = e; return false; } });
    return found;
};

// The room holding the element, null when it is at the root, undefined when there is no such element.
VoiceStructure.prototype.getParentById = function (id) {
    var found;
    this.walk(function (e, parent) { if (String(e.id) === String(id)) { found = parent; return false; } });
    return found;
};

VoiceStructure.prototype.isKept = function (id) { return this.kept[String(id)] === true; };

// A new room (named "Room N") or the saved `old_room` rebuilt with its devices.
VoiceStructure.prototype.addRoom = function (id, old_room) {
    var room = { id: this.usable(id) ? Number(id) : this.nextId(), name: "", type: "room", nodeType: VoiceStructure.ROOM, items: [] };
    room.name = old_room && typeof old_room.name === "string" ? old_room.name : this.tr("Room") + " " + (this.rooms().length + 1);
    this.items.push(room);
    var self = this;
    if (old_room && Array.isArray(old_room.items)) {
        old_room.items.forEach(function (d) {
            if (VoiceStructure.isObject(d) && !VoiceStructure.isRoom(d)) self.addDevice(d.deviceType, room.id, undefined, d, true);
        });
    }
    return room;
};

// The fresh device of a catalogue type: its template with one trait record per trait.
VoiceStructure.prototype.template = function (type) {
    var tpl = typeof VoiceCatalogues !== "undefined" ? VoiceCatalogues.template(this.catalogue, type) : undefined;
    if (!tpl) return undefined;
    var traits = this.catalogue.traits || {};
    var d = VoiceStructure.deepClone(tpl);
    d.nodeType = VoiceStructure.DEVICE;
    d.traits = (tpl.traits || []).map(function (t) { return VoiceStructure.deepClone(traits[t]); }).filter(Boolean);
    return d;
};

// Adds a device of `type` into the room `room_id` (the root when null) at `position` (the end when
// missing), with the values of the saved `old_dev`. Answers the device, or null: at the limit
// (this.refused = "limit"), or an unknown type without a saved device (this.refused = "type").
VoiceStructure.prototype.addDevice = function (type, room_id, position, old_dev, restoring) {
    this.refused = "";
    if (!restoring && this.deviceCount() >= this.limit()) { this.refused = "limit"; return null; }
    var list = this.items;
    if (room_id !== undefined && room_id !== null) {
        var room = this.getElementById(room_id);
        if (!VoiceStructure.isRoom(room)) { this.refused = "room"; return null; }
        list = room.items;
    }
    var dev = this.template(type), id;
    if (!dev) {
        if (!VoiceStructure.isObject(old_dev)) { this.refused = "type"; return null; }
        dev = VoiceStructure.deepClone(old_dev);
        id = this.usable(old_dev.id) ? Number(old_dev.id) : this.nextId();
        dev.id = id;
        this.kept[String(id)] = true;
    } else {
        id = old_dev && this.usable(old_dev.id) ? Number(old_dev.id) : this.nextId();
        if (old_dev) VoiceStructure.devalueify(old_dev, dev);
        dev.id = id;
    }
    var at = typeof position === "number" && position >= 0 && position <= list.length ? position : list.length;
    list.splice(at, 0, dev);
    return dev;
};

// Where a device dropped on `targetId` goes: into a room at its end, before a device inside its
// list, or at the root's end (no target).
VoiceStructure.prototype.dropPlace = function (targetId) {
    var target = targetId === undefined || targetId === null ? undefined : this.getElementById(targetId);
    if (!target) return { room_id: null, position: this.items.length };
    if (VoiceStructure.isRoom(target)) return { room_id: target.id, position: target.items.length };
    var parent = this.getParentById(target.id);
    var list = parent ? parent.items : this.items;
    return { room_id: parent ? parent.id : null, position: list.indexOf(target) };
};

VoiceStructure.prototype.removeElement = function (id) {
    var removed = null, self = this;
    this.walk(function (e, parent, list, i) {
        if (String(e.id) !== String(id)) return true;
        removed = list.splice(i, 1)[0];
        return false;
    });
    if (removed) {
        delete this.kept[String(removed.id)];
        if (VoiceStructure.isRoom(removed)) (removed.items || []).forEach(function (d) { delete self.kept[String(d.id)]; });
    }
    return removed;
};

// Moves a device into a room (or the root when null) at a position; rooms do not move.
VoiceStructure.prototype.moveElement = function (id, room_id, position) {
    var e = this.getElementById(id);
    if (!e || VoiceStructure.isRoom(e)) return false;
    var list = this.items;
    if (room_id !== undefined && room_id !== null) {
        var room = this.getElementById(room_id);
        if (!VoiceStructure.isRoom(room)) return false;
        list = room.items;
    }
    var from = this.getParentById(id), fromList = from ? from.items : this.items, at = fromList.indexOf(e);
    fromList.splice(at, 1);
    if (fromList === list && typeof position === "number" && position > at) position--;
    var to = typeof position === "number" && position >= 0 && position <= list.length ? position : list.length;
    list.splice(to, 0, e);
    return true;
};

// Rebuilds the structure from a saved tree ({items} or its JSON text); anything unreadable, an empty
// text or an empty list gives a new structure with one room.
VoiceStructure.prototype.load = function (saved) {
    this.items = [];
    this.kept = {};
    var tree = saved;
    if (typeof tree === "string") {
        try { tree = tree === "" ? undefined : JSON.parse(tree); } catch (e) { tree = undefined; }
    }
    var list = VoiceStructure.isObject(tree) && Array.isArray(tree.items) ? tree.items : undefined;
    if (!list || !list.length) {
        this.addRoom();
        return this;
    }
    var self = this;
    list.forEach(function (e) {
        if (!VoiceStructure.isObject(e)) return;
        if (VoiceStructure.isRoom(e)) self.addRoom(e.id, e);
        else self.addDevice(e.deviceType, null, undefined, e, true);
    });
    return this;
};

// The structure as a list: `valued` puts each field's value in place of its record, `filtered` leaves
// out the descriptive keys (of traits and fields, and a device's palette text). Devices kept from a
// save go out as they came in.
VoiceStructure.prototype.getJSON = function (valued, filtered) {
    var S = VoiceStructure, self = this;
    var inner = function (v) {
        if (valued && S.isField(v)) return S.deepClone(S.valueOf(v));
        if (Array.isArray(v)) return v.map(inner);
        if (!S.isObject(v)) return v;
        var out = {};
        Object.keys(v).forEach(function (k) {
            if (S.UNSAFE.indexOf(k) >= 0 || (filtered && S.DESCRIPTIVE.indexOf(k) >= 0)) return;
            out[k] = inner(v[k]);
        });
        return out;
    };
    var element = function (e) {
        if (!S.isRoom(e) && self.isKept(e.id)) return S.deepClone(e);
        var out = {};
        Object.keys(e).forEach(function (k) {
            if (S.UNSAFE.indexOf(k) >= 0 || (filtered && k === "text")) return;
            if (k === "items" && S.isRoom(e)) out.items = e.items.map(element);
            else if (k === "traits" && Array.isArray(e.traits)) out.traits = e.traits.map(inner);
            else out[k] = S.deepClone(e[k]);
        });
        return out;
    };
    return this.items.map(element);
};

// Whether a field must be filled on this device.
VoiceStructure.required = function (field, device) {
    if (!VoiceStructure.isField(field) || field.show === false) return false;
    if (field.required === true) return true;
    return Array.isArray(field.requiredFor) && !!device && field.requiredFor.indexOf(device.deviceType) >= 0;
};

VoiceStructure.empty = function (v) {
    return v === undefined || v === null || v === "" || v === "None" || (Array.isArray(v) && v.length === 0);
};

// The required fields left empty: [{id, name, trait, field}].
VoiceStructure.prototype.missing = function () {
    var out = [], self = this;
    this.walk(function (e) {
        if (VoiceStructure.isRoom(e) || self.isKept(e.id)) return;
        (e.traits || []).forEach(function (t) {
            Object.keys(t).forEach(function (k) {
                var f = t[k];
                if (VoiceStructure.required(f, e) && VoiceStructure.empty(VoiceStructure.valueOf(f))) {
                    out.push({ id: e.id, name: e.name, trait: t.traitType, field: k });
                }
            });
        });
    });
    return out;
};

// The IFTTT links of a device: for each link of its traits whose bound field has a value,
// {action, url}. `cloud` is the address of the IoT cloud (no trailing "/").
VoiceStructure.prototype.links = function (id, identity, cloud) {
    var dev = this.getElementById(id);
    if (!dev || VoiceStructure.isRoom(dev)) return [];
    var room = this.getParentById(id);
    var key = "d_" + dev.id + (room ? "_r_" + room.id : "") + "_s_" + identity;
    var base = String(cloud || "").replace(/\/+$/, "") + "/spaces/api/v1/ifttt/";
    var out = [];
    (dev.traits || []).forEach(function (t) {
        (Array.isArray(t.links) ? t.links : []).forEach(function (l) {
            if (VoiceStructure.unset(VoiceStructure.valueOf(t[l.bindProp]))) return;
            out.push({ action: String(l.text), url: base + key + "/set_value?prop_name=" + encodeURIComponent(l.prop) +
                "&prop_value=" + encodeURIComponent(l.value) });
        });
    });
    return out;
};
