// The presenter's operations on the model's icon sets: the skin's sets, the user's own sets kept in
// the custom icon folder (with iconsPan.json), sets brought by a project, icon records cut from a
// set, and the Pemu icon library.
//
// env (given by the start-up script):
//   model     the project model (its ResourcesManager, components and users)
//   desk      the desktop object (`zelDesk`)
//   skin      () -> the loaded skin document
//   readJson  (page path) -> parsed JSON, or undefined when the file is missing or unreadable
//   publish   (topic, args) -> nothing
//   document  the page's document (hidden images for the Pemu preload)
//   views     optional {addIconsPan(sprite), removeIconsPan(id)}: the views that show the sets
//   iconCache optional {forget(prefix)}: the interface editor's cache of icon images
//   dataUrl   (absolute path) -> its data: URL, "" when unreadable (canvases stay readable)
//   log       optional (level, text) -> nothing
function ResourcesController(env) {
    this.env = env;
    this.log = env.log || function (level, text) { (level === "error" ? console.error : console.log)(text); };
    this.m_aPemuIcons = [];
    this.m_oPemuIconsById = Object.create(null);
    this.m_aPemuGroups = [];
    this.m_oPemuDefaultIcons = {};
}

// Sets that a restore keeps when present; every other set is entered again.
ResourcesController.RESTORE_KEPT = ["ZELIcons", "ZELIcons 2", "ZELIcons 3", "Audio", "Tecno"];
ResourcesController.PAN_FILE = "iconsPan.json";
ResourcesController.STORED_KEYS = ["name", "id", "visible", "description", "label", "src", "srcSelected",
    "imgHeight", "imgWidth", "iconsHeight", "iconsWidth"];
ResourcesController.CACHE_FOLDER = "/data/html/assets/icons/cache/";
ResourcesController.PEMU_INFO = "./info/pemu.json";
ResourcesController.PEMU_FOLDER = "assets/pemu-icons/";

// ---------- paths ----------

// "." dropped, ".." goes up, "\" read as "/"; a leading "/" kept.
ResourcesController.normalisePath = function (path) {
    var s = String(path === undefined || path === null ? "" : path).replace(/\\/g, "/");
    var kept = [];
    s.split("/").forEach(function (seg) {
        if (seg === "" || seg === ".") return;
        if (seg === "..") kept.pop();
        else kept.push(seg);
    });
    return (s.charAt(0) === "/" ? "/" : "") + kept.join("/");
};

ResourcesController.baseName = function (path) {
    var s = String(path === undefined || path === null ? "" : path).replace(/\\/g, "/");
    return s.slice(s.lastIndexOf("/") + 1);
};

ResourcesController.folderOf = function (path) {
    var s = String(path).replace(/\\/g, "/");
    return s.slice(0, s.lastIndexOf("/") + 1);
};

ResourcesController.isAnimated = function (name) {
    return /\.(gif|apng|webp)$/i.test(String(name || ""));
};

ResourcesController.prototype.rm = function () { return this.env.model.ResourcesManager; };

ResourcesController.prototype.customFolder = function () {
    return String(this.env.desk.getStoragePath()).replace(/\/+$/, "") + "/ZELManager/assets/icons/custom/";
};

// An absolute path for a set image: absolute paths unchanged, others under data/html of the application.
ResourcesController.prototype.iconsPanFilePath = function (src) {
    var s = String(src === undefined || src === null ? "" : src).replace(/\\/g, "/");
    if (s.charAt(0) === "/") return s;
    var html = String(this.env.desk.applicationPath()).replace(/\/+$/, "") + "/data/html/";
    return ResourcesController.normalisePath(html + s);
};

// True when the path, resolved, names a file directly inside the custom folder.
ResourcesController.prototype.inCustomFolder = function (path) {
    if (typeof path !== "string" || path === "") return false;
    var folder = ResourcesController.normalisePath(this.customFolder()) + "/";
    var p = ResourcesController.normalisePath(this.iconsPanFilePath(path));
    if (p.indexOf(folder) !== 0) return false;
    var name = p.slice(folder.length);
    return name !== "" && name.indexOf("/") < 0;
};

// ---------- host helpers ----------

ResourcesController.prototype.imageInfo = function (path) {
    var info;
    try {
        info = JSON.parse(this.env.desk.imageFileInfo(path));
    } catch (e) {
        info = null;
    }
    var w = info ? Number(info.width) : 0, h = info ? Number(info.height) : 0;
    return { width: w > 0 ? w : 0, height: h > 0 ? h : 0, readable: w > 0 && h > 0 };
};

ResourcesController.prototype.listFolder = function (folder) {
    var list;
    try {
        list = JSON.parse(this.env.desk.fileList(folder));
    } catch (e) {
        list = [];
    }
    return Array.isArray(list) ? list.filter(function (f) { return f && !f.isDir && typeof f.name === "string"; }) : [];
};

ResourcesController.prototype.readStoredPans = function () {
    var text = this.env.desk.readAbsoluteFile(this.customFolder() + ResourcesController.PAN_FILE);
    var list;
    try {
        list = text ? JSON.parse(text) : [];
    } catch (e) {
        this.log("warn", "iconsPan.json is not readable JSON; its sets are not loaded");
        list = [];
    }
    return Array.isArray(list) ? list.filter(function (e) { return e && typeof e === "object" && e.id !== undefined; }) : [];
};

ResourcesController.prototype.writeStoredPans = function (list) {
    return this.env.desk.writeFileAbsolute(this.customFolder() + ResourcesController.PAN_FILE, JSON.stringify(list, null, 2));
};

ResourcesController.storedEntry = function (params) {
    var out = {};
    ResourcesController.STORED_KEYS.forEach(function (k) { if (params[k] !== undefined) out[k] = params[k]; });
    return out;
};

// Replaces the stored entry with the id in place, or appends it.
ResourcesController.prototype.storePan = function (params) {
    var list = this.readStoredPans();
    var entry = ResourcesController.storedEntry(params);
    var at = -1;
    list.forEach(function (e, i) { if (at < 0 && String(e.id) === String(params.id)) at = i; });
    if (at >= 0) list[at] = entry; else list.push(entry);
    this.writeStoredPans(list);
};

// ---------- the sets ----------

ResourcesController.prototype.getIconsPans = function () {
    return this.rm().getIconSets();
};

ResourcesController.prototype.getDefaultIconsPan = function () {
    var sets = this.getIconsPans();
    return sets.length ? sets[0] : false;
};

ResourcesController.prototype.isPemuIcon = function (id) {
    return typeof id === "string" && Object.prototype.hasOwnProperty.call(this.m_oPemuIconsById, id);
};

ResourcesController.prototype.getIconsPanById = function (id) {
    if (this.isPemuIcon(id)) return id;
    if (id === undefined || id === null) return false;
    var rm = this.rm();
    return rm.getSpriteById(id) || rm.getSpriteByParamId(id) || false;
};

ResourcesController.prototype.addIconsPan = function (params, restore) {
    var rm = this.rm();
    var id = params.id;
    var exists = !!(rm.getSpriteById(id) || rm.getSpriteByParamId(id));
    if (restore) exists = exists && ResourcesController.RESTORE_KEPT.indexOf(String(id)) >= 0;
    if (exists) {
        this.log("info", "Icons pan not added: " + id);
        return false;
    }
    var p = ModelCopy.deep(params);
    p.type = ResourcesManager.TYPE_ICONS;
    var sprite = rm.addSprite(p);
    if (this.env.views) this.env.views.addIconsPan(sprite);
    return sprite;
};

// Start-up and every new project: the skin's sets, then the user's own ones (and the Pemu icons again,
// once the library is read, since a reset empties the resource list).
ResourcesController.prototype.loadProjectIconSets = function () {
    var self = this;
    var skin = this.env.skin() || {};
    (Array.isArray(skin.IconsPan) ? skin.IconsPan : []).forEach(function (p) {
        self.tryAdd(p, true);
    });
    this.readStoredPans().forEach(function (p) { self.tryAdd(p, true); });
    this.addPemuIconsToSprites();
    this.env.publish(Topics.VIEW_APPLICATION_ICONS, []);
};

ResourcesController.prototype.tryAdd = function (params, restore) {
    try {
        return this.addIconsPan(params, restore);
    } catch (e) {
        this.log("error", "Error on adding iconspan! " + (e && e.message ? e.message : e));
        return false;
    }
};

ResourcesController.prototype.isBuiltInIconsPan = function (id) {
    var skin = this.env.skin() || {};
    return (Array.isArray(skin.IconsPan) ? skin.IconsPan : []).some(function (p) { return String(p.id) === String(id); });
};

ResourcesController.prototype.isIconsPanInUse = function (id) {
    var needle = JSON.stringify(String(id));
    var used = false;
    var model = this.env.model;
    model.walkComponents(function (n) {
        if (!used && JSON.stringify(n.data.getParamVal("icons") || []).indexOf(needle) >= 0) used = true;
    });
    if (used) return true;
    return model.getUsers().some(function (n) {
        return JSON.stringify(n.data.UI || []).indexOf(needle) >= 0;
    });
};

// ---------- icon records ----------

ResourcesController.prototype.getIconsXYfromPan = function (set, x, y, color) {
    var params;
    if (typeof set === "string") {
        var found = this.isPemuIcon(set) || ResourcesController.isAnimated(set) ? set : this.getIconsPanById(set);
        params = typeof found === "object" && found ? found.params : set;
    } else {
        params = set && set.params ? set.params : set;
    }
    var icon = Icon.fromSet(params, x, y, color === null ? undefined : color);
    return [icon];
};

ResourcesController.prototype.addIconsXYfromPan = function (icons, set, x, y, color) {
    var icon = this.getIconsXYfromPan(set, x, y, color)[0];
    icon.status = icons.length;
    icons.push(icon);
    return icons;
};

// ---------- the user's sets ----------

// A file name in the custom folder that no file, set id or set image has.
ResourcesController.prototype.uniqueFileName = function (name) {
    var taken = Object.create(null);
    this.listFolder(this.customFolder()).forEach(function (f) { taken[f.name] = true; });
    this.getIconsPans().forEach(function (s) {
        taken[String(s.id)] = true;
        taken[ResourcesController.baseName(s.params.src)] = true;
    });
    if (!taken[name] && name.indexOf("selected_") !== 0) return name;
    var base = name.indexOf("selected_") === 0 ? name.slice("selected_".length) : name;
    var dot = base.lastIndexOf(".");
    var stem = dot > 0 ? base.slice(0, dot) : base, ext = dot > 0 ? base.slice(dot) : "";
    for (var n = 2; ; n++) {
        var candidate = stem + "-" + n + ext;
        if (!taken[candidate] && !taken["selected_" + candidate]) return candidate;
    }
};

// Copies an image into the custom folder under `name`; the copy's path when it is a readable image.
ResourcesController.prototype.copyIntoFolder = function (source, name) {
    var target = this.customFolder() + name;
    var desk = this.env.desk;
    desk.fileCopyAbsolute(source, target);
    // The host makes the folder as it copies; a copy that did not give a readable image is tried once more.
    if (!this.imageInfo(target).readable) desk.fileCopyAbsolute(source, target);
    return this.imageInfo(target).readable ? target : undefined;
};

// Copies an image and its "selected_" twin under a fresh name: {src, srcSelected, width, height}.
ResourcesController.prototype.copyImageWithTwin = function (file) {
    var info = this.imageInfo(file);
    if (!info.readable) return undefined;
    var name = this.uniqueFileName(ResourcesController.baseName(file));
    var src = this.copyIntoFolder(file, name);
    if (!src) return undefined;
    var twin = ResourcesController.folderOf(file) + "selected_" + ResourcesController.baseName(file);
    var srcSelected = "";
    if (this.imageInfo(twin).readable) srcSelected = this.copyIntoFolder(twin, "selected_" + name) || "";
    return { src: src, srcSelected: srcSelected, width: info.width, height: info.height, name: name };
};

ResourcesController.prototype.addIconsPanFromFile = function (file, name, iconWidth, iconHeight, id) {
    var copied = this.copyImageWithTwin(file);
    if (!copied) return undefined;
    var params = {
        name: name, description: name, label: name,
        id: id !== undefined && id !== null && id !== "" ? id : copied.name,
        visible: true, src: copied.src, srcSelected: copied.srcSelected,
        imgWidth: copied.width, imgHeight: copied.height,
        iconsWidth: Number(iconWidth) > 0 ? Number(iconWidth) : copied.width,
        iconsHeight: Number(iconHeight) > 0 ? Number(iconHeight) : copied.height
    };
    this.storePan(params);
    this.addIconsPan(params, true);
    return params;
};

// Deletes a set's image files, but only those that lie in the custom folder.
ResourcesController.prototype.deleteSetFiles = function (paths, keep) {
    var self = this, done = Object.create(null);
    paths.forEach(function (p) {
        if (!self.inCustomFolder(p)) return;
        var abs = ResourcesController.normalisePath(self.iconsPanFilePath(p));
        if (done[abs] || (keep && keep.indexOf(abs) >= 0)) return;
        done[abs] = true;
        self.env.desk.deleteAbsoluteFile(abs);
    });
};

ResourcesController.prototype.updateIconsPanByParameterId = function (id, changes) {
    changes = changes || {};
    if (this.isBuiltInIconsPan(id)) return false;
    var sprite = this.getIconsPanById(id);
    if (!sprite || typeof sprite !== "object") return false;
    var p = ModelCopy.deep(sprite.params);
    delete p._positions;
    var old = [p.src, p.srcSelected];
    var source = changes.file;
    if (!source && !this.inCustomFolder(p.src)) source = this.iconsPanFilePath(p.src);
    var imageChanged = false;
    if (source) {
        var copied = this.copyImageWithTwin(source);
        if (!copied) return false;
        p.src = copied.src;
        p.srcSelected = copied.srcSelected;
        p.imgWidth = copied.width;
        p.imgHeight = copied.height;
        imageChanged = true;
    }
    if (changes.label !== undefined) p.label = p.name = p.description = changes.label;
    if (Number(changes.iconsWidth) > 0) p.iconsWidth = Number(changes.iconsWidth);
    if (Number(changes.iconsHeight) > 0) p.iconsHeight = Number(changes.iconsHeight);
    this.storePan(p);
    if (imageChanged) {
        this.deleteSetFiles(old, [ResourcesController.normalisePath(p.src), ResourcesController.normalisePath(p.srcSelected)]);
    }
    this.clearIconsPanCache(id);
    this.addIconsPan(p, true);
    return true;
};

ResourcesController.prototype.removeIconsPanByParameterId = function (id) {
    if (this.isBuiltInIconsPan(id)) return false;
    var list = this.readStoredPans();
    var files = [];
    var kept = list.filter(function (e) {
        if (String(e.id) !== String(id)) return true;
        files.push(e.src, e.srcSelected);
        return false;
    });
    if (kept.length !== list.length) this.writeStoredPans(kept);
    var sprite = this.getIconsPanById(id);
    if (sprite && typeof sprite === "object") files.push(sprite.params.src, sprite.params.srcSelected);
    this.deleteSetFiles(files);
    this.clearIconsPanCache(id);
    if (this.env.views) this.env.views.removeIconsPan(id);
    var rm = this.rm();
    if (!rm.removeSprite(id) && sprite && typeof sprite === "object") rm.removeSprite(sprite.id);
    return true;
};

// Deletes the interface editor's cached images of a set: names listed in the cache folder only.
ResourcesController.prototype.clearIconsPanCache = function (id) {
    var folder = String(this.env.desk.applicationPath()).replace(/\/+$/, "") + ResourcesController.CACHE_FOLDER;
    // the cache's file-name form of the set id, then the field separator: "ZELIcons" leaves "ZELIcons 2" alone
    var prefix = "icon-" + String(id).replace(/ /g, "_").replace(/[^A-Za-z0-9_.-]/g, "") + "_";
    var desk = this.env.desk;
    var deleted = [];
    this.listFolder(folder).forEach(function (f) {
        if (f.name.indexOf(prefix) !== 0 || !ProjectJSON.isPlainFileName(f.name)) return;
        desk.deleteAbsoluteFile(folder + f.name);
        deleted.push(f.name);
    });
    if (this.env.iconCache) this.env.iconCache.forget(prefix);
    return deleted;
};

// The project reading's hook: true when the set was added.
ResourcesController.prototype.addIconsPanFromProject = function (entry) {
    var added = this.addIconsPanFromDownloadedProject(entry);
    return !!added && added !== -1;
};

// A set of an opened project; -1 when its image is empty.
ResourcesController.prototype.addIconsPanFromDownloadedProject = function (entry) {
    try {
        if (!entry || !entry.Pan || !entry.Pan.params) return undefined;
        var p = entry.Pan.params;
        var params = {
            id: entry.id, name: p.name, description: p.name, label: p.name,
            src: ".." + entry.path, srcSelected: entry.pathSelected !== undefined ? ".." + entry.pathSelected : "",
            imgWidth: p.imgWidth, imgHeight: p.imgHeight, iconsWidth: p.iconsWidth, iconsHeight: p.iconsHeight,
            visible: true
        };
        if (this.imageInfo(this.iconsPanFilePath(params.src)).height === 0) return -1;
        return this.addIconsPan(params);
    } catch (e) {
        this.log("error", "Error on adding iconspan! " + (e && e.message ? e.message : e));
        return undefined;
    }
};

// ---------- Pemu icons ----------

ResourcesController.prototype.getPemuIcons = function () { return this.m_aPemuIcons; };
ResourcesController.prototype.getPemuIcon = function (id) {
    return this.isPemuIcon(id) ? this.m_oPemuIconsById[id] : undefined;
};
ResourcesController.prototype.getPemuGroups = function () { return this.m_aPemuGroups; };
ResourcesController.prototype.getPemuDefaultIcons = function () { return this.m_oPemuDefaultIcons; };

ResourcesController.prototype.addPemuIconsToSprites = function () {
    var rm = this.rm();
    this.m_aPemuIcons.forEach(function (icon) { rm.addPemuSprite(icon.id, icon.src); });
};

// Reads the library, preloads each drawing as a hidden image and enters each as a sprite.
ResourcesController.prototype.initPemuIcons = function () {
    var self = this;
    try {
        var info = this.env.readJson(ResourcesController.PEMU_INFO) || {};
        var folder = String((info.icons && info.icons.baseFolder) || ResourcesController.PEMU_FOLDER);
        if (folder.slice(-1) !== "/") folder += "/";
        var groups = this.env.readJson("./" + folder.replace(/^\.?\//, "") + "icons.json");
        if (!Array.isArray(groups)) throw new Error("icons.json is not a list");
        var defaults = this.env.readJson("./" + folder.replace(/^\.?\//, "") + "oldIconsToPemuIcons.json");
        this.m_aPemuIcons = [];
        this.m_oPemuIconsById = Object.create(null);
        this.m_aPemuGroups = [];
        this.m_oPemuDefaultIcons = defaults && typeof defaults === "object" && !Array.isArray(defaults) ? defaults : {};
        var walk = function (group, top, into) {
            (Array.isArray(group.children) ? group.children : []).forEach(function (child) {
                if (!child || typeof child !== "object") return;
                if (Array.isArray(child.children)) { walk(child, top, into); return; }
                if (typeof child.id !== "string" || typeof child.src !== "string") return;
                if (Object.prototype.hasOwnProperty.call(self.m_oPemuIconsById, child.id)) {
                    self.log("warn", "Duplicate pemu icon id! " + child.id);
                    return;
                }
                var icon = { id: child.id, src: child.src, group: top.id };
                self.m_oPemuIconsById[child.id] = icon;
                self.m_aPemuIcons.push(icon);
                into.push(icon);
            });
        };
        groups.forEach(function (g) {
            if (!g || typeof g !== "object") return;
            var icons = [];
            walk(g, g, icons);
            self.m_aPemuGroups.push({ id: g.id, name: g.name, icons: icons });
        });
        this.preloadPemuIcons();
        this.addPemuIconsToSprites();
    } catch (e) {
        this.log("error", "Error on load pemu icons! " + (e && e.message ? e.message : e));
    }
};

ResourcesController.prototype.preloadPemuIcons = function () {
    var doc = this.env.document;
    if (!doc) return;
    var holder = doc.getElementById("zel-pemu-icons");
    if (holder) holder.parentNode.removeChild(holder);
    holder = doc.createElement("div");
    holder.id = "zel-pemu-icons";
    holder.style.display = "none";
    holder.setAttribute("aria-hidden", "true");
    this.m_aPemuIcons.forEach(function (icon) {
        var img = doc.createElement("img");
        img.setAttribute("data-pemu-id", icon.id);
        img.alt = "";
        img.src = icon.src;
        holder.appendChild(img);
    });
    doc.body.appendChild(holder);
};

// The Pemu icon that stands for a sheet cell of a component type (the app-UI export's cell id).
ResourcesController.prototype.pemuIconForCell = function (type, cellId) {
    var map = this.m_oPemuDefaultIcons;
    var byType = Object.prototype.hasOwnProperty.call(map, type) ? map[type] : undefined;
    if (!byType || typeof byType !== "object" || !Object.prototype.hasOwnProperty.call(byType, cellId)) return undefined;
    return this.isPemuIcon(byType[cellId]) ? byType[cellId] : undefined;
};

// The Pemu icon that stands for a component type's sheet icon, or undefined.
ResourcesController.prototype.pemuIconForIcon = function (type, icon) {
    var setId = icon.iconsPanId !== undefined && icon.iconsPanId !== "" ? icon.iconsPanId : icon.srcId;
    return this.pemuIconForCell(type, ResourcesController.sheetCellId(setId, icon.position || {}));
};

// ---------- a component's icons in its properties panel ----------

ResourcesController.TINT_AT_STATUS_1 = ["switch", "lock", "pulse", "info-color", "info-text", "rgb-light", "shutter",
    "scenario", "remoteScenario"];
ResourcesController.SELECTION_COLOUR = { R: 33, G: 139, B: 198 };
ResourcesController.SHEET_FILES = { "ZELIcons": "zel-icons", "ZELIcons 2": "ZELIcons2", "ZELIcons 3": "ZELIcons3",
    "Tecno": "Tecnospa", "Audio": "audio" };

// The app-UI asset id of a sheet cell ("icons/zel-icons.png_x-800_y-1122.png").
ResourcesController.sheetCellId = function (setId, position) {
    var s = Object.prototype.hasOwnProperty.call(ResourcesController.SHEET_FILES, setId) ? ResourcesController.SHEET_FILES[setId] : String(setId);
    if (!/\.[a-z0-9]+$/i.test(s)) s += ".png";
    return "icons/" + s + "_x-" + Math.abs(Number(position.x) || 0) + "_y-" + Math.abs(Number(position.y) || 0) + ".png";
};

// What the panel draws for a component, one tile per icon:
// [{status, src, x, y, w, h, scale, white, tint}] (tint null for none); [] when it has no icons.
// options: {appUi: the open user has the app UI}
ResourcesController.prototype.iconTiles = function (component, options) {
    var self = this;
    options = options || {};
    var skin = this.env.skin() || {};
    var type = component.getType();
    var values = component.getParamVal("values");
    var icons = component.getParamVal("icons");
    if (!Array.isArray(icons)) icons = [];
    var fixStatus = type === "combo" || (Array.isArray(values) && values.length > 1);
    return icons.map(function (original) {
        var icon = original && typeof original === "object" ? original : {};
        var status = icon.status;
        if (fixStatus && Array.isArray(values) && values.length && isNaN(Number(status)) &&
            !values.some(function (v) { return v && String(v.value) === String(status); })) {
            status = values[values.length - 1].value;
            self.log("warn", "error on set icons values");
        }
        var setId = icon.iconsPanId !== undefined && icon.iconsPanId !== "" ? icon.iconsPanId : icon.srcId;
        if (setId === "app/resource/0") setId = "ZELIcons";
        var pemuId = self.isPemuIcon(setId) ? setId : undefined;
        var set = pemuId ? undefined : self.getIconsPanById(setId);
        if (!pemuId && (!set || typeof set !== "object")) {
            icon = self.fallbackIcon(skin);
            set = self.getDefaultIconsPan();
            setId = set ? set.id : undefined;
        }
        if (!pemuId && options.appUi && skin.HasPemu && set) {
            pemuId = self.pemuIconForCell(type, ResourcesController.sheetCellId(set.id, icon.position || {}));
        }
        var tint = icon.enableColors === true && icon.color ? icon.color : null;
        if (pemuId) {
            var pemu = self.getPemuIcon(pemuId);
            return { status: status, pemu: pemuId, src: pemu ? pemu.src : "", x: 0, y: 0, w: 100, h: 100, scale: 0.5, white: true, tint: tint };
        }
        if (!tint && ResourcesController.TINT_AT_STATUS_1.indexOf(type) >= 0 && String(status) === "1") {
            tint = ResourcesController.SELECTION_COLOUR;
        }
        var p = set ? set.params : {};
        var w = Number(p.iconsWidth) || 0, h = Number(p.iconsHeight) || w;
        var pos = icon.position || { x: 0, y: 0 };
        return {
            status: status, src: set ? self.sheetUrl(p.src) : "", x: -Number(pos.x) || 0, y: -Number(pos.y) || 0,
            w: w, h: h, scale: w > 64 ? 0.5 : 1, white: false, tint: tint
        };
    });
};

// The default icon of the kind "Switch", status 0, on the first set.
ResourcesController.prototype.fallbackIcon = function (skin) {
    var info = skin.ComponentsInfo && skin.ComponentsInfo.Switch;
    var list = info && Array.isArray(info.defaultIcons) ? info.defaultIcons : [];
    var d = list.filter(function (e) { return Number(e.status) === 0; })[0] || { position: { x: 0, y: 0 } };
    return this.getIconsXYfromPan(this.getDefaultIconsPan(), d.position.x, d.position.y)[0];
};

// A sheet the canvas may read back: files on disk as data URLs, the program's own sheets as page addresses.
ResourcesController.prototype.sheetUrl = function (src) {
    var s = String(src || "");
    if (s.charAt(0) === "/" || s.indexOf("../") === 0) {
        return this.env.dataUrl(this.iconsPanFilePath(s));
    }
    return s;
};
