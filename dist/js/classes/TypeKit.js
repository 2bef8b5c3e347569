// The one runtime of the component types described by data (declarations/types/<family>.json over the
// shared section sets of declarations/types/sections.json). A type folder's scripts are a few lines
// that hand the component or the panel's event record to these functions with the family and type id.
//
// `TypeKit.install(env)`: {read(path) -> text, translate(text), model() -> Model,
//                          panels() -> ComponentPanels (the properties panel, undefined without one),
//                          log(level, text) (optional: the console),
//                          listEditor($host, field, component) -> true when it built the list field
//                          (optional: without the page's list window TypeKit builds its own list),
//                          pickDates(dates) -> Promise of the dates picked (the Calendars dialog),
//                          openWindow(id, component, params) (the recorded data, report template and
//                          set-up windows), action(name, component) (the device set-up tools),
//                          desk() -> the desktop object whose deleteFile removes a file under the data
//                          folder (undefined outside the desktop)}.
// Field descriptions use the editor description format of the parameter editors ({editor, label, uid,
// default, options, values, type, hidden ...}). A field is built by the page's parameter editor of its
// editor name when the page has it (`PAGE_EDITORS`); `TypeKit.builders` maps an editor name to the
// function that builds its field otherwise, and builds the fields no page editor makes (addresses,
// row lists, dates, code).
var TypeKit = (function () {
    var REF_EDITOR = "componentsDropDownSelector";
    var LIST_EDITOR = "componentsList";
    // the keypad's and the PID's list of other functions keeps no UUIDs twin
    var OTHER_LIST = "gui/otherfunction";
    // The page's editors by how each is called: (place, d) or (setter, place, d); the text area takes a
    // first argument it ignores, the button's click is bound by panelUpdate.
    var PAGE_EDITORS = { paramInput: "field", paramLabel: "field", paramCheckBox: "field", param_button: "field",
        paramArea: "setter", colorSelector: "setter", itemsDropDownSelector: "setter", itemsDropDownMultiSelector: "setter",
        usersDropDownSelector: "setter", usersDropDownMultipleSelector: "setter", componentsDropDownSelector: "setter" };
    var NS = ".componentpanel";
    var env = {};
    var families = Object.create(null);
    var expanded = Object.create(null);
    var shared;
    var datatypes;
    var serial = 0;

    function has(o, k) { return o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k); }
    function copy(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }
    function tr(text) { return env.translate(text); }
    // texts of this file, under the name the dictionary extractor looks for
    function translate(text) { return tr(text); }
    function log(level, text) {
        if (typeof env.log === "function") env.log(level, text);
        else (level === "error" ? console.error : console.warn)(text);
    }
    function readJSON(path) {
        var text = env.read(path);
        if (typeof text !== "string" || text === "") throw new Error(path + " is missing");
        return JSON.parse(text);
    }
    function unsetRef(v) { return v === undefined || v === null || v === "" || v === "None"; }

    function install(e) {
        env = e || {};
        families = Object.create(null);
        expanded = Object.create(null);
        shared = undefined;
        datatypes = undefined;
    }

    function sharedSets() {
        if (!shared) shared = readJSON("declarations/types/sections.json");
        return shared;
    }

    function family(name) {
        if (!families[name]) families[name] = readJSON("declarations/types/" + name + ".json");
        return families[name];
    }

    function describe(fam, id) {
        var f = family(fam);
        if (!has(f, id)) throw new Error("no description of the type " + id + " in " + fam);
        return f[id];
    }

    // ---- section sets ---------------------------------------------------------------------------

    function fill(field, area, prefix) {
        var f = copy(field);
        if (typeof f.uid === "string") f.uid = f.uid.split("{area}").join(area).split("{prefix}").join(prefix);
        return f;
    }

    function useFields(list, area) {
        var groups = sharedSets().groups, out = [];
        (list || []).forEach(function (item) {
            var name = typeof item === "string" ? item : item.group;
            var prefix = typeof item === "string" ? "" : (item.prefix || "");
            if (!has(groups, name)) throw new Error("no field group " + name);
            if (typeof item !== "string" && item.heading) out.push({ editor: "heading", label: item.heading });
            groups[name].forEach(function (f) { out.push(fill(f, area, prefix)); });
        });
        return out;
    }

    // One entry of a set: {protocol, area, use, fields, after} or {protocol, area, set} whose body is
    // the first entry of the named set.
    function section(entry) {
        var sets = sharedSets().sets;
        var area = entry.area || entry.protocol || "";
        var body = entry;
        if (entry.set) {
            if (!has(sets, entry.set)) throw new Error("no section set " + entry.set);
            body = sets[entry.set][0];
        }
        var fields = useFields(body.use, area)
            .concat((body.fields || []).map(function (f) { return fill(f, area, ""); }))
            .concat(useFields(body.after, area));
        return { protocol: entry.protocol, fields: fields };
    }

    // The type's protocol sections, one per protocol, in their first order.
    function sections(fam, id) {
        var key = fam + "/" + id;
        if (expanded[key]) return expanded[key];
        var desc = describe(fam, id), sets = sharedSets().sets, byProtocol = Object.create(null), out = [];
        var add = function (s) {
            if (byProtocol[s.protocol]) { byProtocol[s.protocol].fields = byProtocol[s.protocol].fields.concat(s.fields); return; }
            byProtocol[s.protocol] = s;
            out.push(s);
        };
        (desc.sections || []).forEach(function (ref) {
            if (typeof ref === "string") {
                if (!has(sets, ref)) throw new Error("no section set " + ref);
                sets[ref].forEach(function (e) { add(section(e)); });
            } else {
                add(section(ref));
            }
        });
        expanded[key] = out;
        return out;
    }

    // A common block's fields: its shared groups ("use", area "gui" unless named), then its own.
    function blockFields(b) {
        return useFields(b.use, b.area || "gui").concat((b.fields || []).map(function (f) { return fill(f, b.area || "gui", ""); }));
    }

    function commonFields(desc) {
        var out = [];
        (desc.common || []).forEach(function (b) { out = out.concat(blockFields(b)); });
        return out;
    }

    // Every field of the type that edits a parameter, common ones first.
    function fields(fam, id) {
        var list = commonFields(describe(fam, id));
        sections(fam, id).forEach(function (s) { list = list.concat(s.fields); });
        return list.filter(function (f) { return typeof f.uid === "string" && f.uid !== ""; });
    }

    // ---- creation -------------------------------------------------------------------------------

    function addDefault(c, f) {
        if (typeof f.uid !== "string" || f.uid === "") return;
        if (c.getParamVal(f.uid) === undefined) c.addParamVal(f.uid, f.default === undefined ? "" : copy(f.default));
        if (f.editor === REF_EDITOR && c.getParamVal(f.uid + "_uuid") === undefined) c.addParamVal(f.uid + "_uuid", "");
        if (f.editor === LIST_EDITOR && f.uid !== OTHER_LIST && c.getParamVal(f.uid + "_UUIDs") === undefined) c.addParamVal(f.uid + "_UUIDs", "[]");
    }

    // The UIds a component list parameter holds (a JSON text of [{UId}]); anything else is an empty list.
    function listUids(v) {
        var list = v;
        if (typeof v === "string") { try { list = JSON.parse(v); } catch (e) { list = []; } }
        return (Array.isArray(list) ? list : []).map(function (e) { return e && typeof e === "object" ? e.UId : e; })
            .filter(function (u) { return u !== undefined && u !== null && u !== ""; }).map(String);
    }

    function define(c, fam, id) {
        var spec = describe(fam, id).descriptor || {};
        var d = c.getDescriptor();
        d.resetDescriptions();
        d.setValueDescription(spec.type || 0, spec.min === undefined ? 0 : spec.min, spec.max === undefined ? 0 : spec.max,
            spec.default === undefined ? 0 : spec.default);
        (spec.descriptions || []).forEach(function (p) { d.addDescription(String(p[0]), p[1]); });
        if (has(spec, "editable")) d.setEditable(spec.editable);
        if (has(spec, "valueEditable")) d.setValueEditable(spec.valueEditable);
        if (has(spec, "actionEditable")) d.setActionEditable(spec.actionEditable);
        if (has(spec, "action")) d.setDefaultAction(spec.action);
    }

    function customSpec(desc, id) {
        var cd = desc.customData || {};
        var plugin = desc.plugin || id;
        return { form: cd.form || "flat", uid: cd.uid || plugin, plugin: plugin, type: id, userdata: !!cd.userdata,
            fixed: cd.fixed || [], ghost: !!cd.ghost, tunnel: !!desc.live };
    }

    function widgetIds(id, desc) {
        // a type of a family folder ("MULTIMEDIA/syncmaster") is named by its own folder
        var base = desc && desc.widgetName ? desc.widgetName : String(id).split("/").pop().split(/[^A-Za-z0-9]+/).filter(Boolean)
            .map(function (s) { return s.charAt(0).toUpperCase() + s.slice(1); }).join("");
        return { widget: base + "Widget", detail: base + "Detail" };
    }

    // The app-UI record: widget and detail ids and the configuration the descriptor maps to parameters.
    function pemuRecord(c, fam, id) {
        var desc = describe(fam, id), ids = widgetIds(id, desc), config = {};
        var map = desc.widget && desc.widget.config ? desc.widget.config : {};
        Object.keys(map).forEach(function (k) { config[k] = c.getParamVal(map[k]); });
        return { widgetConfig: { renderId: ids.widget }, detailConfig: { renderId: ids.detail }, config: config };
    }

    function rebuildCustomData(c, spec) {
        // the preview widgets keep no customData
        if (spec.form === "none") return;
        var panels = env.panels();
        if (panels) { panels.rebuildCustomData(c, spec); return; }
        c.addParamVal("customData", spec.form === "structured" ? ComponentPanels.structuredCustomData(c, spec)
            : ComponentPanels.flatCustomData(c, spec));
    }

    function seedKnxSettings(c) {
        if (typeof jQuery !== "undefined" && jQuery.knxAddressSettings) jQuery.knxAddressSettings.seedDefaults(c);
    }

    // The defaults of the gateway's protocol section when the component has none of its keys yet.
    function initGateway(c, fam, id) {
        if (c.getParamVal("ghost/userdata") === undefined) c.addParamVal("ghost/userdata", "");
        var protocol = gatewayProtocol(c);
        sections(fam, id).forEach(function (s) {
            if (s.protocol === protocol) s.fields.forEach(function (f) { addDefault(c, f); });
        });
        seedKnxSettings(c);
    }

    function init(c, fam, id, icons) {
        var desc = describe(fam, id), m = env.model();
        onInitMainframeComponent(c);
        c.addParamVal("name", tr(desc.name || desc.label) + " " + c.UId);
        if (desc.gateway && m) {
            var gw = m.getGatewaysByProtocol(desc.gateway)[0];
            if (gw) c.addParamVal("gateway", gw);
        }
        if (desc.icons && typeof icons === "function") {
            var list = icons(desc.icons);
            // Types whose icons follow a list of values number them "0", "1" ... as text.
            if (desc.textStatuses) list.forEach(function (icon, i) { icon.status = String(i); });
            // Types that keep at least n icons repeat the last one for the missing statuses.
            while (desc.minIcons && list.length && list.length < desc.minIcons) {
                var more = copy(list[list.length - 1]);
                more.status = list.length;
                list.push(more);
            }
            c.addParamVal("icons", list);
        }
        c.addParamVal("viewmodelist", MapComponent.viewModeList(desc.viewmodelist));
        var defaults = desc.defaults || {};
        Object.keys(defaults).forEach(function (k) { c.addParamVal(k, copy(defaults[k])); });
        commonFields(desc).forEach(function (f) { addDefault(c, f); });
        var seed = desc.seed;
        sections(fam, id).forEach(function (s) {
            if (seed === "all" || (Array.isArray(seed) && seed.indexOf(s.protocol) >= 0)) s.fields.forEach(function (f) { addDefault(c, f); });
        });
        seedKnxSettings(c);
        var spec = customSpec(desc, id);
        c.initGateway = function () { initGateway(this, fam, id); };
        var mirror = desc.mirror || {};
        c.updateCustomData = function () {
            // keys kept under an older name as well, so both readers of the project see one value
            var self = this;
            Object.keys(mirror).forEach(function (k) {
                var v = self.getParamVal(k);
                if (v !== undefined && JSON.stringify(v) !== JSON.stringify(self.getParamVal(mirror[k]))) self.addParamVal(mirror[k], copy(v));
            });
            rebuildCustomData(this, spec);
        };
        c.toPemu = function () { return pemuRecord(this, fam, id); };
        if (typeof desc.ownsFile === "string") {
            var key = desc.ownsFile;
            c.remove = function () { removeOwnedFile(this, key); };
        }
    }

    // ---- files a component owns -----------------------------------------------------------------

    var ASSETS = "../project/assets/";

    // The text of a file below the project's assets folder ("../project/assets/..."), or undefined for
    // any other path: absolute, outside the folder, with "." or ".." steps, empty steps or a NUL.
    function assetPath(v) {
        if (typeof v !== "string" || v.indexOf("\0") >= 0) return undefined;
        var text = v.replace(/\\/g, "/").replace(/^\.\//, "");
        if (text.indexOf(ASSETS) !== 0) return undefined;
        var rest = text.slice(ASSETS.length).split("/");
        if (!rest.length || rest.some(function (s) { return s === "" || s === "." || s === ".."; })) return undefined;
        return ASSETS + rest.join("/");
    }

    // Removing the component deletes its file, when the file lies in the project's assets and no other
    // component names it.
    function removeOwnedFile(c, key) {
        var file = assetPath(c.getParamVal(key));
        if (!file) return;
        var m = env.model();
        var shared = false;
        if (m) {
            m.walkComponents(function (n) {
                var other = n && n.data;
                if (other && other !== c && assetPath(other.getParamVal(key)) === file) shared = true;
            });
        }
        if (shared) return;
        var desk = env.desk();
        if (!desk) return;
        try {
            if (desk.deleteFile(file) === false) log("warn", "could not delete " + file);
        } catch (e) {
            log("warn", "could not delete " + file + ": " + (e && e.message ? e.message : e));
        }
    }

    // ---- library creation with sub-components ---------------------------------------------------

    // A group named after the type holding the component and a "Subcomponents" group with its members,
    // each linked into the component's parameter by its UId (and UUID twin). Gives the component.
    function dragged(info, parent, fam, id) {
        var desc = describe(fam, id), built = desc.built || {};
        var app = typeof application !== "undefined" ? application : undefined;
        var m = env.model();
        if (!app) throw new Error("no presenter to add components");
        var add = function (params, under) {
            var n = app.addComponent(params, under);
            if (!n) throw new Error("can not add " + params.type);
            return n;
        };
        var group = add({ type: "group", name: tr(desc.name || desc.label) }, parent);
        var node = add({ type: id }, group);
        var sub = add({ type: "group", name: translate("Subcomponents") }, group);
        (built.members || []).forEach(function (mb) {
            var params = { type: mb.type, name: tr(mb.name) };
            var gw = mb.gateway && m ? m.getGatewaysByProtocol(mb.gateway)[0] : undefined;
            if (gw) params.gateway = gw.data.UId;
            Object.keys(mb.params || {}).forEach(function (k) { params[k] = copy(mb.params[k]); });
            var n = add(params, sub);
            if (mb.link) {
                node.data.setParamVal(mb.link, String(n.data.UId));
                node.data.setParamVal(mb.link + "_uuid", n.data.UUID);
            }
        });
        node.data.updateCustomData();
        return node;
    }

    // ---- panel ----------------------------------------------------------------------------------

    function fieldRow(f) {
        var cid = "zm-tk-" + (++serial);
        var $row = jQuery("<div class=\"zm-field\">");
        if (f.label) jQuery("<label>").attr("for", cid).attr("dictionary", f.label).text(tr(f.label)).appendTo($row);
        return { $row: $row, id: cid };
    }

    function bound($e, f) {
        return $e.attr("zel-manager-type", "parameter").attr("zel-manager-id", f.uid);
    }

    function componentNodes(f, c) {
        // outside the page (no presenter) a list offers nothing
        var app = typeof application !== "undefined" ? application : undefined;
        var nodes = app && f.type ? app.getComponentsByType(f.type) : [];
        return (nodes || []).filter(function (n) { return n && n.data && n.data !== c; });
    }

    function componentOptions($select, f, c) {
        jQuery("<option>").val("None").text(translate("None")).appendTo($select);
        componentNodes(f, c).forEach(function (n) {
            jQuery("<option>").val(String(n.data.UId)).text(String(n.data.getParamVal("name"))).appendTo($select);
        });
    }

    // Plain fields, one per editor name; each returns the element to place.
    var builders = {
        heading: function (f) { return jQuery("<h6 class=\"zm-tk-subheading\">").attr("dictionary", f.label).text(tr(f.label)); },
        paramInput: function (f) {
            var r = fieldRow(f);
            // A secret (password, token, key, PIN) is masked; its stored value is unchanged.
            var kind = f.secret ? "password" : f.number ? "number" : "text";
            var $i = bound(jQuery("<input>").attr("type", kind).attr("id", r.id), f).prop("disabled", !!f.disabled);
            if (f.number && f.min !== undefined) $i.attr("min", String(f.min));
            if (f.secret) $i.attr("autocomplete", "off");
            r.$row.append($i);
            // a picture chosen in the desktop's file dialog, copied into the project's assets
            if (f.pick === "image") {
                r.$row.addClass("zm-tk-pick-row");
                jQuery("<button type=\"button\" class=\"zm-tk-button zm-tk-pick-image\">").attr("zel-manager-action", "pick_image")
                    .attr("zel-manager-for", f.uid).attr("dictionary", "Select file").text(translate("Select file")).appendTo(r.$row);
            }
            return r.$row;
        },
        paramArea: function (f) {
            var r = fieldRow(f);
            r.$row.append(bound(jQuery("<textarea>").attr("id", r.id).attr("rows", f.rows || 3), f).prop("readonly", !!f.disabled));
            return r.$row;
        },
        paramLabel: function (f, c) {
            var r = fieldRow(f), v = c.getParamVal(f.uid);
            r.$row.append(jQuery("<div class=\"zm-tk-value\">").attr("id", r.id).text(v === undefined ? "" : String(v)));
            return r.$row;
        },
        paramCheckBox: function (f) {
            var cid = "zm-tk-" + (++serial);
            var $l = jQuery("<label class=\"zm-check\">").attr("for", cid);
            $l.append(bound(jQuery("<input type=\"checkbox\">").attr("id", cid), f),
                jQuery("<span>").attr("dictionary", f.label).text(tr(f.label)));
            return jQuery("<div class=\"zm-field\">").append($l);
        },
        itemsDropDownSelector: function (f) {
            var r = fieldRow(f), $s = bound(jQuery("<select>").attr("id", r.id), f);
            (f.options || []).forEach(function (label, i) {
                var v = f.values && f.values[i] !== undefined ? f.values[i] : label;
                jQuery("<option>").val(String(v)).text(tr(label)).appendTo($s);
            });
            return r.$row.append($s);
        },
        componentsDropDownSelector: function (f, c) {
            var r = fieldRow(f), $s = bound(jQuery("<select class=\"zm-tk-ref\">").attr("id", r.id), f);
            componentOptions($s, f, c);
            return r.$row.append($s);
        },
        // A component list: a multiple choice standing in for the list window, stored as [{UId}] text.
        componentsList: function (f, c) {
            var r = fieldRow(f), $s = jQuery("<select multiple class=\"zm-tk-list\" size=\"5\">").attr("id", r.id).attr("zel-manager-id", f.uid);
            jQuery.each(componentNodes(f, c), function (i, n) {
                jQuery("<option>").val(String(n.data.UId)).text(String(n.data.getParamVal("name"))).appendTo($s);
            });
            return r.$row.append($s);
        },
        param_button: function (f) {
            var $b = jQuery("<button type=\"button\" class=\"zm-tk-button\">").attr("dictionary", f.label).text(tr(f.label));
            if (f.action) $b.attr("zel-manager-action", f.action);
            // a set-up window of the type's description ("setup" names which one)
            if (f.setup) $b.attr("zel-manager-setup", f.setup);
            return jQuery("<div class=\"zm-field\">").append($b);
        },
        // A script: a text area that the panel turns into a code editor; the page never runs the text.
        codeEditor: function (f) {
            var r = fieldRow(f);
            r.$row.addClass("zm-tk-code-row");
            return r.$row.append(jQuery("<textarea class=\"zm-tk-code\">").attr("id", r.id).attr("zel-manager-id", f.uid)
                .attr("spellcheck", "false").attr("rows", f.rows || 14));
        },
        // Dates of the Calendars dialog, stored as a JSON list of "dd/mm/yyyy" texts.
        dateList: function (f) {
            var r = fieldRow(f);
            r.$row.addClass("zm-tk-dates-row").attr("zel-manager-id", f.uid);
            r.$row.append(jQuery("<div class=\"zm-tk-dates\">").attr("id", r.id),
                jQuery("<button type=\"button\" class=\"zm-tk-button zm-tk-pick-dates\">").attr("dictionary", "Pick dates").text(translate("Pick dates")));
            return r.$row;
        },
        // The scenario's steps: a component, its action, value and duration per row.
        actionList: function (f) {
            var r = fieldRow(f);
            r.$row.addClass("zm-tk-actions-row").attr("zel-manager-id", f.uid).attr("zel-manager-editor", "actions");
            r.$row.append(jQuery("<div class=\"zm-tk-actions\">").attr("id", r.id),
                jQuery("<div class=\"zm-tk-actions-add\">").append(
                    jQuery("<select class=\"zm-tk-action-pick\">"),
                    jQuery("<button type=\"button\" class=\"zm-tk-button zm-tk-action-add\">").attr("dictionary", "Add action").text(translate("Add action"))));
            return r.$row;
        },
        // Rows of fixed columns ({key, label, kind: "text" | "number" | "color"}), stored as a JSON list.
        rowList: function (f) {
            var r = fieldRow(f);
            r.$row.addClass("zm-tk-rows-row").attr("zel-manager-id", f.uid).attr("zel-manager-editor", "rows");
            var $head = jQuery("<div class=\"zm-tk-rows-head\">");
            (f.columns || []).forEach(function (col) {
                jQuery("<p class=\"zm-tk-rows-title\">").attr("dictionary", col.label).text(tr(col.label)).appendTo($head);
            });
            // the buttons' column has no title
            jQuery("<p class=\"zm-tk-rows-title zm-tk-rows-tools-title\" aria-hidden=\"true\">").appendTo($head);
            r.$row.append($head, jQuery("<div class=\"zm-tk-rows\">").attr("id", r.id),
                jQuery("<button type=\"button\" class=\"zm-tk-button zm-tk-rows-add\">").attr("dictionary", "Add").text(translate("Add")));
            return r.$row;
        },
        knxAddress: function (f) {
            var r = fieldRow(f), area = f.uid.split("/")[0];
            if (area === "knx3") {
                if (/write-address$/.test(f.uid)) r.$row.addClass("knx3-write-address-settings-menu");
                else if (/feedback-address$/.test(f.uid)) r.$row.addClass("knx3-feedback-address-settings-menu");
            }
            r.$row.addClass("zm-tk-address-row");
            return r.$row.append(jQuery("<span class=\"zm-tk-address\">").attr("id", r.id).attr("zel-manager-id", f.uid));
        }
    };

    // A component drop-down's change: written unless it leaves the value as it was ("None" for unset).
    function refSetter(field, comp, key, value) {
        var old = comp.getParamVal(key);
        if (old === value || (value === "None" && (old === undefined || old === ""))) return;
        setParameter(comp, key, value);
    }

    // What a page editor built adds of the plain field: the label's dictionary key and target, the
    // image pick button, the button's action or set-up window (bound by panelUpdate).
    function decorate($wrap, f) {
        var $block = $wrap.children(".zm-param").first();
        var $label = $block.children(".zm-param-label").first();
        var $field = $block.find("input, textarea").filter("[zel-manager-id]").first();
        if (f.label) {
            if ($label.length) $label.attr("dictionary", f.label);
            $block.find(".zm-check > span").first().attr("dictionary", f.label);
        }
        if ($label.length && $field.length && !$field.is(":checkbox")) {
            var cid = "zm-tk-" + (++serial);
            $field.attr("id", cid);
            $label.attr("for", cid);
        }
        if (f.pick === "image") {
            $block.addClass("zm-tk-pick-row");
            jQuery("<button type=\"button\" class=\"zm-tk-button zm-tk-pick-image\">").attr("zel-manager-action", "pick_image")
                .attr("zel-manager-for", f.uid).attr("dictionary", "Select file").text(translate("Select file")).appendTo($block);
        }
        if (f.editor === "param_button") {
            var $b = $block.find("button").first().attr("dictionary", f.label);
            if (f.action) $b.attr("zel-manager-action", f.action);
            if (f.setup) $b.attr("zel-manager-setup", f.setup);
        }
    }

    // The field built by the page's editor of its name, when the page has it and the panel in the page
    // is the component's. `own`: a field of the component's common blocks or of its gateway's section,
    // whose default the editor writes when the key is missing (a value emptied by the user stays empty);
    // the sections of other protocols get theirs from initGateway when their gateway is chosen.
    function pageEditor($host, f, c, own) {
        var kind = has(PAGE_EDITORS, f.editor) ? PAGE_EDITORS[f.editor] : undefined;
        var editor = kind && typeof window !== "undefined" ? window[f.editor] : undefined;
        if (typeof editor !== "function" || typeof document === "undefined" || !$host[0] || !document.documentElement.contains($host[0])) return false;
        var p = panels();
        if (p && p.current && p.current.node() !== c) return false;
        var d = copy(f);
        if (!own || c.getParamVal(f.uid) !== undefined) delete d["default"];
        var $wrap = jQuery("<div class=\"zm-tk-editor\">").appendTo($host);
        // the setter editors write with their own setter, the component drop-down through refSetter
        var made = kind === "field" ? editor($wrap, d) : editor(f.editor === REF_EDITOR ? refSetter : undefined, $wrap, d);
        if (!made && !$wrap.children().length) { $wrap.remove(); return false; }
        decorate($wrap, f);
        return true;
    }

    function place($host, f, c, own) {
        if (f.hidden) return;
        if (pageEditor($host, f, c, own)) return;
        // a component list opens the page's list window, when the page has one
        if (f.editor === LIST_EDITOR && typeof env.listEditor === "function" && env.listEditor($host, f, c)) return;
        var build = builders[f.editor];
        if (typeof build !== "function") throw new Error("no editor " + String(f.editor) + " for " + String(f.uid));
        var $e = build(f, c);
        if ($e) $host.append($e);
    }

    function gatewayProtocol(c) {
        var gw = c.getParamVal("gateway");
        return gw && gw.data ? gw.data.getProtocol() : undefined;
    }

    // The blocks of the type's panel: its common blocks, then one gateway section per protocol.
    function buildPanel($host, c, fam, id) {
        var desc = describe(fam, id);
        (desc.common || []).forEach(function (b) {
            var $b = jQuery("<div class=\"zm-typekit-common\">").appendTo($host);
            if (b.heading) jQuery("<h5>").attr("dictionary", b.heading).text(tr(b.heading)).appendTo($b);
            blockFields(b).forEach(function (f) { place($b, f, c, true); });
        });
        var protocol = gatewayProtocol(c);
        sections(fam, id).forEach(function (s) {
            var $s = jQuery("<div class=\"protocols\">").attr("zel-manager-protocol", s.protocol).appendTo($host);
            s.fields.forEach(function (f) { place($s, f, c, s.protocol === protocol); });
        });
    }

    function panels() { return env.panels(); }

    function setParameter(c, key, value) {
        var p = panels();
        if (p) { p.setParameter(c, key, value); p.refreshCustomData(c); return; }
        c.setParamVal(key, value);
    }

    function addressText(c, key) {
        var v = c.getParamVal(key);
        return v === undefined || v === null || v === "" ? "//" : String(v);
    }

    // A page editor's widget shows the stored value when its list holds it (a component drop-down's
    // list is built on opening: it keeps what it shows until then).
    function widgetValue($e, v) {
        var w = $e.data("kendoDropDownList");
        if (w) {
            var listed = !unsetRef(v) && typeof v !== "object" && w.dataSource.data().some(function (i) { return String(i.value) === String(v); });
            if (listed && String(w.value()) !== String(v)) w.value(String(v));
            return true;
        }
        w = $e.data("kendoMultiSelect");
        if (w) {
            if (Array.isArray(v)) w.value(v.map(String));
            return true;
        }
        if ($e.data("spectrum.id") !== undefined && typeof $e.spectrum === "function") {
            if (typeof v === "string" && v !== "" && typeof ComponentParameterColorSelector !== "undefined") $e.spectrum("set", ComponentParameterColorSelector.toPicker(v));
            return true;
        }
        return false;
    }

    function fillValues($root, c) {
        $root.find("[zel-manager-type=\"parameter\"]").filter("input, textarea, select").each(function () {
            var $e = jQuery(this), key = $e.attr("zel-manager-id"), v = c.getParamVal(key);
            if (widgetValue($e, v)) return;
            if ($e.is(":checkbox")) $e.prop("checked", v === true || v === "true");
            else if (v !== undefined && v !== null && typeof v !== "object") $e.val(String(v));
            if ($e.is("select.zm-tk-ref") && $e.val() === null) $e.val("None");
        });
        $root.find(".zm-tk-address").each(function () {
            var $a = jQuery(this);
            if ($a.knxAddress && $a.knxAddress("instance")) $a.knxAddress("value", addressText(c, $a.attr("zel-manager-id")));
        });
    }

    function panelInit(data, fam, id) {
        var c = data.node(), $host = data.$properties().find("[zel-manager-typekit]").first();
        if (!$host.length) $host = data.$properties();
        $host.empty();
        buildPanel($host, c, fam, id);
        onUpdate_mainframe(data);
    }

    function panelUpdate(data, fam, id) {
        var c = data.node(), $p = data.$properties();
        $p.find(".zm-tk-address").each(function () {
            var $a = jQuery(this), key = $a.attr("zel-manager-id");
            if (!$a.knxAddress) return;
            if ($a.knxAddress("instance")) $a.knxAddress("destroy");
            $a.knxAddress({ id: key, value: addressText(c, key), change: function (text) { setParameter(c, key, text); } });
        });
        if (jQuery.fn.knxAddressSettings) $p.find("[zel-manager-protocol=\"knx3\"]").knxAddressSettings(c);
        $p.find("select.zm-tk-ref").off("change" + NS + "ref").on("change" + NS + "ref", function () {
            var $s = jQuery(this), key = $s.attr("zel-manager-id"), v = $s.val();
            var m = env.model();
            var n = !unsetRef(v) && m ? m.getComponentByUid(v) : undefined;
            setParameter(c, key + "_uuid", n ? n.data.UUID : "");
        });
        $p.find("select.zm-tk-list").each(function () {
            var $s = jQuery(this), key = $s.attr("zel-manager-id");
            $s.val(listUids(c.getParamVal(key)));
            $s.off("change" + NS).on("change" + NS, function () {
                var m = env.model(), uuids = [];
                var uids = ($s.val() || []).map(String);
                uids.forEach(function (u) { var n = m && m.getComponentByUid(u); if (n) uuids.push(n.data.UUID); });
                if (key !== OTHER_LIST) setParameter(c, key + "_UUIDs", JSON.stringify(uuids));
                setParameter(c, key, JSON.stringify(uids.map(function (u) { return { UId: u }; })));
            });
        });
        $p.find("[zel-manager-id=\"gui/datatype\"]").off("change" + NS + "dt").on("change" + NS + "dt", function () {
            if (typeof c.setTextFormat === "function" && c.setTextFormat(datatype(jQuery(this).val()))) {
                var p = panels();
                if (p) p.refreshCustomData(c);
            }
        });
        $p.find("[zel-manager-action=\"recorder_data\"]").off("click" + NS).on("click" + NS, function () {
            env.openWindow("recorderData", c);
        });
        $p.find("[zel-manager-action=\"report_template\"]").off("click" + NS).on("click" + NS, function () {
            env.openWindow("reportTemplate", c);
        });
        $p.find("[zel-manager-action=\"update_server\"]").off("click" + NS).on("click" + NS, function () {
            update_server(this);
        });
        $p.find("[zel-manager-setup]").off("click" + NS).on("click" + NS, function () {
            env.openWindow("typeSetup", c, { family: fam, type: id, setup: jQuery(this).attr("zel-manager-setup") });
        });
        ["zwave_configuration", "zigbee_configuration", "onvif_discovery"].forEach(function (name) {
            $p.find("[zel-manager-action=\"" + name + "\"]").off("click" + NS).on("click" + NS, function () {
                env.action(name, c);
            });
        });
        fillValues($p, c);
        codeEditors($p, c);
        dateLists($p, c);
        actionLists($p, c);
        rowLists($p, c, fam, id);
        imagePickers($p, c);
    }

    // ---- list editors ---------------------------------------------------------------------------

    // Built-in components that are no step of a scenario (the wait component is one).
    var NOT_STEPS = { group: 1, label: 1, logic_zm_channel: 1, logicdatatunnel: 1, shell: 1 };
    var typeLabels;

    function typeLabel(type) {
        if (!typeLabels) {
            typeLabels = Object.create(null);
            try {
                readJSON("declarations/catalogue.json").forEach(function (fam) {
                    ((fam && fam.entries) || []).forEach(function (e) { if (e && e.type) typeLabels[e.type] = e.label; });
                });
            } catch (e) { /* labels fall back to the type id */ }
            typeLabels.wait = "Wait";
        }
        return tr(typeLabels[type] || type);
    }

    // A JSON list stored as text or as a list; anything else is an empty list.
    function jsonList(v) {
        var list = v;
        if (typeof v === "string") { try { list = JSON.parse(v); } catch (e) { list = []; } }
        return Array.isArray(list) ? list : [];
    }

    function numberOr(v, fallback) {
        var n = typeof v === "number" ? v : (typeof v === "string" && v.trim() !== "" ? Number(v) : NaN);
        return isFinite(n) ? n : fallback;
    }

    // The steps a scenario stores: [{UId, UUID, action, value, duration}], entries without a UId left out.
    function storedActions(v) {
        return jsonList(v).filter(function (e) {
            return e && typeof e === "object" && e.UId !== undefined && e.UId !== null && e.UId !== "";
        }).map(function (e) {
            var out = { UId: String(e.UId), UUID: e.UUID === undefined || e.UUID === null ? "" : String(e.UUID),
                action: Math.max(0, Math.floor(numberOr(e.action, 0))), value: e.value === undefined ? 0 : e.value };
            if (e.duration !== undefined && e.duration !== null && e.duration !== "") out.duration = numberOr(e.duration, 0);
            return out;
        });
    }

    // A step's value for the chosen action: typed when the value is editable, else the action's own.
    function actionValue(d, action, typed) {
        var list = d.getArrayDescriptions() || [];
        if (!d.isValueEditable()) {
            var e = list[action];
            return e ? numberOr(e.value, e.value) : 0;
        }
        var v = numberOr(typed, numberOr(d.getDefaultValue(), 0));
        if (d.getMax() > d.getMin()) v = Math.min(d.getMax(), Math.max(d.getMin(), v));
        return v;
    }

    function newStep(n) {
        var d = n.data.getDescriptor(), count = (d.getArrayDescriptions() || []).length;
        var action = Math.min(Math.max(0, numberOr(d.getDefaultAction(), 0)), Math.max(0, count - 1));
        return { UId: String(n.data.UId), UUID: n.data.UUID, action: action, value: actionValue(d, action, undefined) };
    }

    function canBeStep(n, c) {
        var d = n && n.data;
        if (!d || d === c || NOT_STEPS[d.getType()]) return false;
        return (d.getDescriptor().getArrayDescriptions() || []).length > 0;
    }

    function stepNodes(c) {
        var m = env.model(), out = [];
        if (m) m.walkComponents(function (n) { if (canBeStep(n, c)) out.push(n); });
        return out;
    }

    function smallButton(cls, title, glyph) {
        return jQuery("<button type=\"button\" class=\"zm-tk-small\">").addClass(cls).attr("title", tr(title)).text(glyph);
    }

    function moveItem(list, i, by) {
        var j = i + by;
        if (j < 0 || j >= list.length) return false;
        var t = list[i]; list[i] = list[j]; list[j] = t;
        return true;
    }

    function actionLists($p, c) {
        $p.find(".zm-tk-actions-row").each(function () {
            var $row = jQuery(this), key = $row.attr("zel-manager-id"), $list = $row.find(".zm-tk-actions");
            var m = env.model();
            var write = function (list, added) {
                setParameter(c, key, JSON.stringify(list));
                // a new last step is built alone (a long list scrolls to it); the first replaces "No actions"
                if (added && shown.length && VirtualRows.range($list[0])) { shown = storedActions(c.getParamVal(key)); VirtualRows.append($list[0]); } else render();
            };
            var item = function (i) {
                var step = shown[i];
                var n = m ? m.getComponentByUid(step.UId) : undefined;
                var $a = jQuery("<div class=\"zm-tk-action\">").attr("data-index", String(i)).appendTo($list);
                if (!n || !n.data) {
                    // kept as it was until the user removes it
                    $a.addClass("zm-tk-action-missing").append(jQuery("<div class=\"zm-tk-action-head\">").append(
                        jQuery("<span class=\"zm-tk-action-kind\">").text(translate("Missing component")),
                        jQuery("<span class=\"zm-tk-action-name\">").text(step.UId)));
                } else {
                    var d = n.data.getDescriptor(), $do = jQuery("<select class=\"zm-tk-action-do\">");
                    (d.getArrayDescriptions() || []).forEach(function (e, k) {
                        jQuery("<option>").val(String(k)).text(tr(String(e.description))).appendTo($do);
                    });
                    $do.val(String(step.action));
                    var $value = jQuery("<input type=\"number\" class=\"zm-tk-action-value\">").val(String(step.value))
                        .prop("disabled", !d.isValueEditable());
                    if (d.getMax() > d.getMin()) $value.attr({ min: String(d.getMin()), max: String(d.getMax()) });
                    var $dur = jQuery("<input type=\"number\" class=\"zm-tk-action-duration\" min=\"0\">")
                        .attr("placeholder", translate("ms")).val(step.duration === undefined ? "" : String(step.duration));
                    $a.append(jQuery("<div class=\"zm-tk-action-head\">").append(
                        jQuery("<span class=\"zm-tk-action-kind\">").text(typeLabel(n.data.getType())),
                        jQuery("<span class=\"zm-tk-action-name\">").text(String(n.data.getParamVal("name")))), $do, $value, $dur);
                    $do.on("change" + NS, function () {
                        var all = storedActions(c.getParamVal(key));
                        all[i].action = Number($do.val());
                        all[i].value = actionValue(d, all[i].action, all[i].value);
                        write(all);
                    });
                    $value.on("change" + NS, function () {
                        var all = storedActions(c.getParamVal(key));
                        all[i].value = actionValue(d, all[i].action, $value.val() === "" ? all[i].value : $value.val());
                        write(all);
                    });
                    $dur.on("change" + NS, function () {
                        var all = storedActions(c.getParamVal(key)), t = $dur.val();
                        if (t === "" || !(Number(t) >= 0)) delete all[i].duration;
                        else all[i].duration = Number(t);
                        write(all);
                    });
                }
                $a.append(smallButton("zm-tk-action-up", "Move up", "\u25B2"), smallButton("zm-tk-action-down", "Move down", "\u25BC"),
                    smallButton("zm-tk-action-remove", "Remove", "\u2715"));
                $a.find(".zm-tk-action-up, .zm-tk-action-down").on("click" + NS, function () {
                    var all = storedActions(c.getParamVal(key));
                    if (moveItem(all, i, jQuery(this).hasClass("zm-tk-action-up") ? -1 : 1)) write(all);
                });
                $a.find(".zm-tk-action-remove").on("click" + NS, function () {
                    var all = storedActions(c.getParamVal(key));
                    all.splice(i, 1);
                    write(all);
                });
            };
            // long lists build only the steps near the view
            var shown = [];
            var render = function () {
                shown = storedActions(c.getParamVal(key));
                VirtualRows.render($list[0], shown.length, item);
                if (!shown.length) {
                    $list.append(jQuery("<div class=\"zm-tk-none\">").attr("dictionary", "No actions").text(translate("No actions")));
                }
            };
            var $pick = $row.find(".zm-tk-action-pick").empty();
            jQuery("<option>").val("").text(translate("Choose a component")).appendTo($pick);
            stepNodes(c).forEach(function (n) {
                jQuery("<option>").val(String(n.data.UId)).text(typeLabel(n.data.getType()) + ": " + String(n.data.getParamVal("name"))).appendTo($pick);
            });
            $row.find(".zm-tk-action-add").off("click" + NS).on("click" + NS, function () {
                var n = $pick.val() && m ? m.getComponentByUid($pick.val()) : undefined;
                if (!canBeStep(n, c)) return;
                var all = storedActions(c.getParamVal(key));
                all.push(newStep(n));
                write(all, true);
            });
            render();
        });
    }

    // A row of a row list as the columns read it: numbers as numbers, colours as "#rrggbb", texts as text.
    function rowOf(columns, e) {
        var out = {};
        columns.forEach(function (col) {
            var v = e && typeof e === "object" ? e[col.key] : undefined;
            if (col.kind === "number") out[col.key] = numberOr(v, col.default === undefined ? 0 : col.default);
            else if (col.kind === "color") out[col.key] = typeof v === "string" && /^#[0-9a-fA-F]{6}$/.test(v) ? v.toLowerCase() : (col.default || "#ffffff");
            else out[col.key] = v === undefined || v === null ? (col.default === undefined ? "" : String(col.default)) : String(v);
        });
        return out;
    }

    // Icons that follow the rows: one per row, statuses "0", "1" ... by position.
    function followIcons(c, op, i, by) {
        var icons = c.getParamVal("icons");
        if (!Array.isArray(icons)) return;
        icons = icons.slice();
        if (op === "add" && icons.length) icons.push(copy(icons[icons.length - 1]));
        else if (op === "remove" && icons.length > 1 && i < icons.length) icons.splice(i, 1);
        else if (op === "move" && i + by < icons.length) moveItem(icons, i, by);
        icons.forEach(function (icon, k) { if (icon && typeof icon === "object") icon.status = String(k); });
        setParameter(c, "icons", icons);
    }

    function rowLists($p, c, fam, id) {
        $p.find(".zm-tk-rows-row").each(function () {
            var $row = jQuery(this), key = $row.attr("zel-manager-id"), $list = $row.find(".zm-tk-rows");
            var f = fields(fam, id).filter(function (x) { return x.uid === key; })[0];
            if (!f) return;
            var columns = f.columns || [];
            // `linked`: the list may hold links {UId} to components (their UUIDs in the key's twin of
            // that suffix); they are shown by the component's name and kept as they are
            var linked = typeof f.linked === "string" && f.linked !== "" ? f.linked : "";
            var isLink = function (e) { return !!linked && !!e && typeof e === "object" && e.UId !== undefined && e.UId !== null && e.UId !== ""; };
            var nodeOf = function (uid) { var m = env.model(); return m ? m.getComponentByUid(String(uid)) : undefined; };
            var read = function () { return jsonList(c.getParamVal(key)).map(function (e) { return isLink(e) ? { UId: String(e.UId) } : rowOf(columns, e); }); };
            var write = function (list, op, i, by) {
                setParameter(c, key, f.store === "array" ? list : JSON.stringify(list));
                if (linked) {
                    setParameter(c, key + linked, JSON.stringify(list.filter(isLink).map(function (e) {
                        var n = nodeOf(e.UId);
                        return n ? String(n.data.UUID) : "";
                    })));
                }
                if (f.icons) followIcons(c, op, i, by);
                if (typeof c.rebuildDescriptions === "function") c.rebuildDescriptions();
                // a new last row is built alone (a long list scrolls to it)
                if (op === "add" && VirtualRows.range($list[0])) { shown = read(); VirtualRows.append($list[0]); } else render();
            };
            var item = function (i) {
                var e = shown[i];
                var $r = jQuery("<div class=\"zm-tk-rows-item\">").attr("data-index", String(i)).appendTo($list);
                if (isLink(e)) {
                    var n = nodeOf(e.UId);
                    jQuery("<span class=\"zm-tk-rows-link\">").toggleClass("zm-tk-rows-missing", !n)
                        .text(n ? String(n.data.getParamVal("name")) : translate("Missing component")).appendTo($r);
                }
                if (!isLink(e)) columns.forEach(function (col) {
                    var kind = col.kind === "number" ? "number" : col.kind === "color" ? "color" : "text";
                    var $i = jQuery("<input>").attr("type", kind).addClass("zm-tk-rows-cell").attr("data-key", col.key)
                        .attr("title", tr(col.label)).val(String(e[col.key])).appendTo($r);
                    if (col.min !== undefined) $i.attr("min", String(col.min));
                    $i.on("change" + NS, function () {
                        var all = read(), v = $i.val();
                        if (kind === "number") { if (v === "" || !isFinite(Number(v))) { $i.val(String(all[i][col.key])); return; } v = Number(v); }
                        if (kind === "number" && col.min !== undefined) v = Math.max(col.min, v);
                        all[i][col.key] = v;
                        write(all);
                    });
                });
                $r.append(jQuery("<span class=\"zm-tk-rows-tools\">").append(smallButton("zm-tk-rows-up", "Move up", "\u25B2"),
                    smallButton("zm-tk-rows-down", "Move down", "\u25BC"), smallButton("zm-tk-rows-remove", "Remove", "\u2715")));
                $r.find(".zm-tk-rows-up, .zm-tk-rows-down").on("click" + NS, function () {
                    var all = read(), by = jQuery(this).hasClass("zm-tk-rows-up") ? -1 : 1;
                    if (moveItem(all, i, by)) write(all, "move", i, by);
                });
                $r.find(".zm-tk-rows-remove").on("click" + NS, function () {
                    var all = read();
                    // a list that must keep a row keeps its last one
                    if (f.minRows && all.length <= f.minRows) return;
                    all.splice(i, 1);
                    write(all, "remove", i);
                });
            };
            // long lists build only the rows near the view; the titles follow the first visible row
            var shown = [];
            var render = function () {
                shown = read();
                VirtualRows.render($list[0], shown.length, item);
            };
            if ($list[0].zmHeader) $list[0].zmHeader.destroy();
            $list[0].zmHeader = ListHeader.watch($row.find(".zm-tk-rows-head")[0], $list[0]);
            $row.find(".zm-tk-rows-add").off("click" + NS).on("click" + NS, function () {
                var all = read(), fresh = rowOf(columns, {});
                // a column counted from the rows ("value" of a drop-down) takes the next free number
                columns.forEach(function (col) {
                    if (col.next) {
                        var used = all.map(function (e) { return numberOr(e[col.key], -1); });
                        var n = 0;
                        while (used.indexOf(n) >= 0) n++;
                        fresh[col.key] = col.kind === "number" ? n : String(n);
                    }
                });
                all.push(fresh);
                write(all, "add", all.length - 1);
            });
            render();
        });
    }

    // The picture chosen in the desktop's file dialog: its path and, when known, its size.
    function imagePickers($p, c) {
        $p.find("[zel-manager-action=\"pick_image\"]").off("click" + NS).on("click" + NS, function () {
            var key = jQuery(this).attr("zel-manager-for"), size = {};
            Promise.resolve(QT.selectImage(0, 0, size)).then(function (path) {
                if (typeof path !== "string" || path === "") return;
                setParameter(c, key, path);
                ["width", "height"].forEach(function (k) {
                    var n = Number(size[k]);
                    if (n > 0 && c.getParamVal("gui/" + k) !== undefined) setParameter(c, "gui/" + k, n);
                });
                fillValues($p, c);
            }, function (e) { log("warn", "selectImage: " + (e && e.message ? e.message : e)); });
        });
    }

    function codeEditors($p, c) {
        $p.find("textarea.zm-tk-code").each(function () {
            var area = this, key = jQuery(area).attr("zel-manager-id"), v = c.getParamVal(key);
            var text = v === undefined || v === null ? "" : String(v);
            if (area.__zmCode) { if (area.__zmCode.getValue() !== text) area.__zmCode.setValue(text); return; }
            area.value = text;
            if (typeof CodeMirror === "function") {
                var cm = CodeMirror.fromTextArea(area, { mode: "javascript", lineNumbers: true, autoCloseBrackets: true,
                    indentUnit: 4, viewportMargin: 20 });
                area.__zmCode = cm;
                cm.on("change", function () { setParameter(c, key, cm.getValue()); });
            } else {
                jQuery(area).off("change" + NS + "code").on("change" + NS + "code", function () { setParameter(c, key, area.value); });
            }
        });
    }

    // The stored dates: a JSON list of texts, anything else is no date.
    function storedDates(v) {
        var list = v;
        if (typeof v === "string") { try { list = JSON.parse(v); } catch (e) { list = []; } }
        return (Array.isArray(list) ? list : []).filter(function (d) { return typeof d === "string" && d !== ""; });
    }

    function showDates($row, dates) {
        var $d = $row.find(".zm-tk-dates").empty();
        if (!dates.length) { $d.append(jQuery("<span class=\"zm-tk-none\">").attr("dictionary", "No dates").text(translate("No dates"))); return; }
        dates.forEach(function (d) { jQuery("<span class=\"zm-tk-date\">").text(d).appendTo($d); });
    }

    function dateLists($p, c) {
        $p.find(".zm-tk-dates-row").each(function () {
            var $row = jQuery(this), key = $row.attr("zel-manager-id");
            showDates($row, storedDates(c.getParamVal(key)));
            $row.find(".zm-tk-pick-dates").off("click" + NS).on("click" + NS, function () {
                Promise.resolve(env.pickDates(storedDates(c.getParamVal(key)))).then(function (dates) {
                    if (!Array.isArray(dates)) return;
                    setParameter(c, key, JSON.stringify(dates.map(String)));
                    showDates($row, storedDates(c.getParamVal(key)));
                });
            });
        });
    }

    function updateProtocol(protocol, data) {
        var $s = data.$properties().find(".protocols").filter(function () {
            return jQuery(this).attr("zel-manager-protocol") === protocol;
        });
        if (!$s.length) return false;
        fillValues($s, data.node());
        return true;
    }

    function changeGateway(sender, gateway, data, fam, id) {
        var c = data.node();
        if (typeof c.initGateway === "function") c.initGateway();
        var handled = gateway && gateway.data ? updateProtocol(gateway.data.getProtocol(), data) : false;
        if (!handled && !data.initializing) panelUpdate(data, fam, id);
    }

    // The component a reference parameter names, when it is set (not "" nor "None") and still in the tree.
    function referenced(c, key) {
        var v = c.getParamVal(key), m = env.model();
        if (unsetRef(v) || !m) return undefined;
        var n = m.getComponentByUid(String(v));
        return n && n.tParent !== undefined ? n : undefined;
    }

    // ---- value formats --------------------------------------------------------------------------

    // The row of a value data type of info/datatype.json, or undefined.
    function datatype(name) {
        if (!datatypes) {
            try { datatypes = readJSON("info/datatype.json"); } catch (e) { datatypes = []; }
        }
        var found;
        (Array.isArray(datatypes) ? datatypes : []).forEach(function (group) {
            ((group && group.datatypes) || []).forEach(function (d) { if (!found && d && d.datatype === name) found = d; });
        });
        return found ? copy(found) : undefined;
    }

    // The first text format of a value data type of info/datatype.json, or undefined.
    function datatypeFormat(name) {
        if (!datatypes) {
            try { datatypes = readJSON("info/datatype.json"); } catch (e) { datatypes = []; }
        }
        var found;
        (Array.isArray(datatypes) ? datatypes : []).forEach(function (group) {
            ((group && group.datatypes) || []).forEach(function (d) {
                if (!found && d && d.datatype === name && d.values && Array.isArray(d.values.format)) found = d.values.format[0];
            });
        });
        return found;
    }

    return {
        install: install, family: family, describe: describe, sections: sections, fields: fields,
        define: define, init: init, initGateway: initGateway, customSpec: customSpec, widgetIds: widgetIds,
        pemuRecord: pemuRecord, builders: builders, panelInit: panelInit, panelUpdate: panelUpdate,
        updateProtocol: updateProtocol, changeGateway: changeGateway, datatypeFormat: datatypeFormat, datatype: datatype,
        isUnsetReference: unsetRef, referenced: referenced, listUids: listUids, dragged: dragged, assetPath: assetPath,
        storedDates: storedDates, storedActions: storedActions, newStep: newStep, actionValue: actionValue, canBeStep: canBeStep
    };
})();
