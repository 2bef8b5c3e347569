// The map template's part of the properties panel: "Opened by:", "Link with map template:", the
// editor button and the list binding the layout's shapes to components. `install(env)`:
// {model() -> Model, app() -> Presenter (selectComponent), translate(text), log(level, text),
//  openEditor(component, done)}. Names, texts and paths go into the panel as text.
var MapTemplatePanel = (function () {
    var NS = ".componentpanel";
    var PREVIEW_TYPES = ["pulse", "image", "maptemplate"];
    var env = {};

    function tr(t) { return typeof env.translate === "function" ? env.translate(t) : (typeof _D === "function" ? _D(t) || t : t); }
    function log(level, text) { if (typeof env.log === "function") env.log(level, text); else (level === "error" ? console.error : console.warn)(text); }
    function model() { return typeof env.model === "function" ? env.model() : (typeof zelManager !== "undefined" ? zelManager : undefined); }
    function given(v) { return v !== undefined && v !== null && v !== "" && v !== "None"; }
    function node(uid) { var m = model(); return given(uid) && m ? m.getComponentByUid(uid) : undefined; }
    function refresh(c) { if (typeof c.updateCustomData === "function") c.updateCustomData(); }

    function install(e) { env = e || {}; }

    // The group path of a component, joined by " > ".
    function pathOf(n) {
        var names = [];
        for (var p = n ? n.tParent : undefined; p && p.data && typeof p.data.getParamVal === "function"; p = p.tParent) {
            names.unshift(String(p.data.getParamVal("name")));
        }
        names.push(String(n.data.getParamVal("name")));
        return names.join(" > ");
    }

    function componentsOf(types) {
        var m = model(), out = [];
        if (!m) return out;
        m.walkComponents(function (n) { if (types.indexOf(n.data.getType()) >= 0) out.push(n); });
        return out;
    }

    // ---- handlers ----

    // "Opened by:": the old choice, if a template, goes back to view mode 0; the new one takes its "Trigger Mode".
    function setPreviewDropDownParam(c, value) {
        var old = c.getParamVal("gui/showtemplate");
        try {
            if (given(value) && String(value) !== String(old)) {
                var before = node(old);
                if (before && before.data.getType() === "maptemplate") before.data.setParamVal("viewmode", 0);
                var after = node(value);
                if (after && after.data.getType() === "maptemplate") {
                    var trig = MapComponent.viewModes(after.data.getParamVal("viewmodelist")).filter(function (m) { return m.label === "Trigger Mode"; })[0];
                    after.data.setParamVal("viewmode", trig ? trig.id : 7);
                }
            }
        } catch (e) {
            log("error", "An error occurred while updating maptemplate preview! " + (e && e.message ? e.message : e));
        }
        c.setParamVal("gui/showtemplate", given(value) ? String(value) : "None");
        refresh(c);
    }

    function updateComponentLink(c, id, uid) {
        var layout = MapTemplateLayout.layoutOf(c);
        if (!layout || !MapTemplateLayout.bind(layout, id, uid)) return false;
        MapTemplateLayout.store(c, layout);
        return true;
    }

    function updateLabelText(c, id, text) {
        var layout = MapTemplateLayout.layoutOf(c);
        if (!layout || !MapTemplateLayout.setLabel(layout, id, text)) return false;
        MapTemplateLayout.store(c, layout);
        return true;
    }

    // After the linked template changed: its size and layout ("preserve"), and `gui/linkedTemplate`.
    function updateEdit_template(c) {
        var to = node(c.getParamVal("gui/templatelinkedto"));
        if (to && to.data !== c && to.data.getType() === "maptemplate") {
            c.setParamVal("gui/width", to.data.getParamVal("gui/width"));
            c.setParamVal("gui/height", to.data.getParamVal("gui/height"));
            c.setParamVal("gui/linkedTemplate", to.data.UUID);
            var layout = MapTemplateLayout.layoutOf(to.data);
            if (layout) updateMapJson(c, layout, "preserve");
        } else {
            c.setParamVal("gui/linkedTemplate", null);
        }
        refresh(c);
    }

    function updateMapJson(c, layout, mode) { return MapTemplateLayout.updateMapJson(model(), c, layout, mode); }
    function preserveJsonLinks(saved, next) { return MapTemplateLayout.preserveLinks(MapTemplateLayout.parse(saved), MapTemplateLayout.parse(next)); }
    function removeJsonLinks(layout) { var l = MapTemplateLayout.parse(layout); return MapTemplateLayout.clearLinks(l ? l.components : []); }
    function recursiveUpdateJson(c, layout) { return updateMapJson(c, layout, "preserve"); }
    function isChangedDiagram(c, layout) { return MapTemplateLayout.isChanged(c, layout); }

    // Width or height changed: the linked template takes the same value, or a dead link is cleared.
    function sizeChanged(c, key, value) {
        var link = c.getParamVal("gui/linkedTemplate");
        if (!given(link)) return;
        var to = MapTemplateLayout.byUuid(model(), link);
        if (!to) { MapTemplateLayout.unlink(c); return; }
        to.setParamVal(key, arguments.length > 2 ? value : c.getParamVal(key));
        refresh(to);
    }

    // ---- the panel's rows ----

    function field(label, $input) {
        var $row = jQuery("<div class=\"zm-field\">");
        jQuery("<label>").attr("dictionary", label).text(tr(label)).appendTo($row);
        return $row.append($input);
    }

    function option($s, value, text) { return jQuery("<option>").val(String(value)).text(String(text)).appendTo($s); }

    function buttonText(c) {
        var link = c.getParamVal("gui/templatelinkedto");
        if (given(link) && String(link) === String(c.UId)) return "Can't link with itself!";
        return given(c.getParamVal("gui/linkedTemplate")) ? "Edit linked map template" : "Edit template";
    }

    // The template the editor opens: the linked one while linked.
    function edited(c) {
        var to = MapTemplateLayout.byUuid(model(), c.getParamVal("gui/linkedTemplate"));
        return to || c;
    }

    function build(data) {
        var c = data.node(), $p = data.$properties();
        var $host = $p.find(".zm-mt-panel").first();
        if (!$host.length) return;
        $host.empty();
        if (c.getParamVal("gui/showtemplate") === undefined) c.addParamVal("gui/showtemplate", "None");
        if (c.getParamVal("gui/templatelinkedto") === undefined) c.addParamVal("gui/templatelinkedto", "None");
        var $open = jQuery("<select class=\"zm-mt-opened\">");
        option($open, "None", tr("None"));
        componentsOf(PREVIEW_TYPES).forEach(function (n) { if (n.data !== c) option($open, n.data.UId, n.data.getParamVal("name")); });
        $open.val(String(c.getParamVal("gui/showtemplate")));
        if ($open.val() === null) $open.val("None");
        $open.on("change" + NS, function () { setPreviewDropDownParam(c, $open.val()); });
        var $link = jQuery("<select class=\"zm-mt-link\">");
        option($link, "None", tr("None"));
        componentsOf(["maptemplate"]).forEach(function (n) { if (n.data !== c) option($link, n.data.UId, n.data.getParamVal("name")); });
        $link.val(String(c.getParamVal("gui/templatelinkedto")));
        if ($link.val() === null) $link.val("None");
        var $edit = jQuery("<button type=\"button\" class=\"zm-tk-button zm-mt-edit\">");
        var label = function () {
            var t = buttonText(c);
            $edit.attr("dictionary", t).text(tr(t)).prop("disabled", t === "Can't link with itself!");
        };
        label();
        $link.on("change" + NS, function () {
            var v = $link.val(), to = node(v);
            c.setParamVal("gui/templatelinkedto", v);
            if (to) c.setParamVal("gui/templatelinkedto_uuid", to.data.UUID); else c.removeParam("gui/templatelinkedto_uuid");
            updateEdit_template(c);
            label();
            reloadLinkList(data);
        });
        $edit.on("click" + NS, function () {
            if (typeof env.openEditor === "function") env.openEditor(edited(c), function () { showSize(data); reloadLinkList(data); });
        });
        $host.append(field("Opened by:", $open), field("Link with map template:", $link),
            jQuery("<div class=\"zm-field\">").append($edit), jQuery("<div class=\"zm-mt-bindings\">"));
        // bound before the panel's own binding stores the value: the typed value is passed on
        $p.find("input[zel-manager-id=\"gui/width\"], input[zel-manager-id=\"gui/height\"]").off("change" + NS + ".size")
            .on("change" + NS + ".size", function () {
                var v = jQuery(this).val();
                sizeChanged(c, jQuery(this).attr("zel-manager-id"), v !== "" && isFinite(Number(v)) ? Number(v) : v);
            });
        reloadLinkList(data);
    }

    function bindingSelect(c, shape) {
        var $s = jQuery("<select class=\"zm-mt-bind\">").attr("data-shape", String(shape.id));
        option($s, "None", tr("Select component"));
        option($s, "", "...").prop("disabled", true);
        var types = MapTemplateLayout.acceptedTypes(shape.type);
        componentsOf(types).forEach(function (n) { option($s, n.data.UId, pathOf(n)); });
        var bound = node(shape.component_id);
        $s.val(bound ? String(bound.data.UId) : "None");
        return $s;
    }

    // The size fields after the editor wrote the container's size.
    function showSize(data) {
        var c = data.node();
        ["gui/width", "gui/height"].forEach(function (k) {
            var v = c.getParamVal(k);
            data.$properties().find("input[zel-manager-id=\"" + k + "\"]").val(v === undefined || v === null ? "" : String(v));
        });
    }

    // The binding list, from the stored layout; bindings to missing components show unbound.
    function reloadLinkList(data) {
        var c = data.node(), $box = data.$properties().find(".zm-mt-bindings").first();
        if (!$box.length) return;
        $box.empty();
        var layout = MapTemplateLayout.layoutOf(c);
        if (!MapTemplateLayout.hasShapes(layout)) { $box.hide(); return; }
        $box.show();
        jQuery("<h6 class=\"zm-tk-subheading\">").attr("dictionary", "Bind map components to ZEL components")
            .text(tr("Bind map components to ZEL components")).appendTo($box);
        var rows = MapTemplateLayout.bindingRows(layout);
        if (!rows.length) {
            jQuery("<div class=\"zm-mt-empty\">").text(tr("There are no components inside this map template ...")).appendTo($box);
            return;
        }
        var $head = jQuery("<div class=\"zm-mt-row zm-mt-head\">").appendTo($box);
        jQuery("<span>").text(tr("Map component")).appendTo($head);
        jQuery("<span>").text(tr("Manager component")).appendTo($head);
        rows.forEach(function (s) {
            var $row = jQuery("<div class=\"zm-mt-row\">").attr("data-shape", String(s.id)).appendTo($box);
            if (MapTemplateLayout.isLabel(s)) {
                jQuery("<span class=\"zm-mt-name\">").text(tr("Label")).appendTo($row);
                var $t = jQuery("<input type=\"text\" class=\"zm-mt-label\" maxlength=\"64\">").val(String(s.name === undefined ? "" : s.name)).appendTo($row);
                $t.on("change" + NS, function () { updateLabelText(c, s.id, $t.val()); });
                return;
            }
            jQuery("<span class=\"zm-mt-name\">").text(String(s.name === undefined ? "" : s.name)).appendTo($row);
            var $s = bindingSelect(c, s).appendTo($row);
            $s.on("change" + NS, function () { updateComponentLink(c, s.id, $s.val()); });
            var $go = jQuery("<button type=\"button\" class=\"zm-mt-goto\">").attr("title", tr("Go to component")).text("\u2192").appendTo($row);
            $go.on("click" + NS, function () {
                var n = node($s.val()), app = typeof env.app === "function" ? env.app() : undefined;
                if (n && app && typeof app.selectComponent === "function") app.selectComponent(n);
            });
            var words = MapTemplateLayout.acceptedTypes(s.type).map(function (t) { return tr(MapTemplateLayout.typeWord(t)); });
            jQuery("<span class=\"zm-mt-info\">").text("i").attr("title", tr("Accepted component type") + ": " + words.join(", ")).appendTo($row);
        });
    }

    function saveMapTemplate(c, layout) {
        var l = MapTemplateLayout.parse(layout);
        if (!l) return null;
        l.uuid = c.UUID;
        try {
            if (MapTemplateLayout.isChanged(c, l)) {
                var out = updateMapJson(c, l, "preserve");
                var cont = l.components.filter(function (s) { return s.type === "container"; })[0];
                if (cont) { c.setParamVal("gui/width", cont.width); c.setParamVal("gui/height", cont.height); refresh(c); }
                return out;
            }
        } catch (e) {
            log("error", "map template not saved: " + (e && e.message ? e.message : e));
        }
        return MapTemplateLayout.layoutOf(c);
    }

    return {
        install: install, init: build, update: function (data) { reloadLinkList(data); }, pathOf: pathOf,
        setPreviewDropDownParam: setPreviewDropDownParam, updateComponentLink: updateComponentLink, updateLabelText: updateLabelText,
        updateEdit_template: updateEdit_template, updateMapJson: updateMapJson, preserveJsonLinks: preserveJsonLinks,
        removeJsonLinks: removeJsonLinks, recursiveUpdateJson: recursiveUpdateJson, reloadLinkList: reloadLinkList,
        saveMapTemplate: saveMapTemplate, isChangedDiagram: isChangedDiagram, sizeChanged: sizeChanged, buttonText: buttonText
    };
})();
