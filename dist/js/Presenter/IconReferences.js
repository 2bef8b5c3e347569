// The interface elements and map components that show a component follow its icon: an element takes
// the component's status-0 icon, a map component all of its icons, unless their icon was edited by
// hand or is coloured. With the app UI a sheet icon becomes its app icon where the type has one.
//
// env: {appUi() (the open user has the app UI and the skin supports it), appIconFor(type, icon) -> the
// app icon id of a sheet icon or undefined, isAppIcon(id), publish(topic, args)}
var IconReferences = (function () {
  var WHITE = 255;

  function own(x, key) {
    if (x[key] === true) return true;
    return x.getParamVal(key) === true;
  }
  function editedByHand(x) { return own(x, 'interfacesUIIconsEdited') || own(x, 'iconChanged'); }
  function coloured(icon) {
    var c = icon && icon.color;
    if (!c) return false;
    return Number(c.R) !== WHITE || Number(c.G) !== WHITE || Number(c.B) !== WHITE;
  }
  function setOf(icon) { return icon.iconsPanId !== undefined && icon.iconsPanId !== '' ? icon.iconsPanId : icon.srcId; }

  // The app icon standing for a component's sheet icon, or undefined.
  function appIcon(env, type, icon) {
    if (!icon || env.isAppIcon(setOf(icon))) return undefined;
    var id = env.appIconFor(type, icon);
    if (id === undefined) return undefined;
    var fields = { iconsPanId: id, srcId: id, position: { x: 0, y: 0 }, size: { w: 100, h: 100 }, setSize: { w: 100, h: 100 } };
    if (icon.status !== undefined) fields.status = icon.status;
    return Icon.create(fields);
  }

  function publishParameter(env, model, view, target, key, value) {
    env.publish(Topics.of(model, target.id), [target, key, value]);
    env.publish(Topics.of(view, target.id), [target, key]);
  }

  function element(env, component, icon, node, appUi) {
    var el = node.data;
    if (editedByHand(el) || coloured(el.getParamVal('icon'))) return;
    var next = (appUi && appIcon(env, component.getType(), icon)) ||
      ModelCopy.merge(ModelCopy.deep(el.getParamVal('icon')) || {}, ModelCopy.deep(icon));
    publishParameter(env, Topics.MODEL_UICOMPONENT_PARAMETER, Topics.VIEW_UICOMPONENT_PARAMETER, el, 'icon', next);
  }

  function mapComponent(env, component, icon, node, appUi) {
    var mc = node.data;
    var mine = Array.isArray(mc.icons) ? mc.icons : [];
    if (editedByHand(mc) || mine.some(coloured)) return;
    var icons = ModelCopy.deep(component.getParamVal('icons')).map(function (i) {
      return (appUi && appIcon(env, component.getType(), i)) || i;
    });
    publishParameter(env, Topics.MODEL_MAPCOMPONENT_PARAMETER, Topics.VIEW_MAPCOMPONENT_PARAMETER, mc, 'icons', icons);
    if (!icons.length) return;
    var first = icons.filter(function (i) { return Number(i.status) === 0; })[0] || icons[0];
    publishParameter(env, Topics.MODEL_MAPCOMPONENT_PARAMETER, Topics.VIEW_MAPCOMPONENT_PARAMETER, mc, 'icon', ModelCopy.deep(first));
  }

  // component: the component (or its node); icon: its status-0 icon.
  function refresh(env, component, icon) {
    var c = component instanceof Node ? component.data : component;
    if (!icon) return;
    var shown = c.getParamVal('interfacesLinkedUIComponents');
    if (!Array.isArray(shown)) return;
    var appUi = env.appUi();
    shown.slice().forEach(function (node) {
      if (!node || !node.data) return;
      if (node.data instanceof UIComponent) element(env, c, icon, node, appUi);
      else if (node.data instanceof MapComponent) mapComponent(env, c, icon, node, appUi);
    });
  }

  return { refresh: refresh, editedByHand: editedByHand, coloured: coloured };
})();
