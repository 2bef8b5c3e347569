// The names of the page's topics and document events, in one table. Object topics are the text
// before, the object's page element id, and the text after: Topics.of(Topics.MODEL_USER_PARAMETER, id).
var Topics = (function () {
  var objects = {
    MODEL_USER_PARAMETER: ['/model/user/', '/update/parameter'],
    MODEL_GATEWAY_NAME: ['/model/gateways/', '/update/name'],
    MODEL_GATEWAY_PROTOCOL: ['/model/gateways/', '/update/protocol'],
    MODEL_GATEWAY_PARAMETER: ['/model/gateways/', '/update/parameter'],
    MODEL_COMPONENT_PARAMETER: ['/model/components/', '/update/parameter'],
    MODEL_RELATION_PARAMETER: ['/model/relations/', '/update/parameter'],
    MODEL_UICOMPONENT_PARAMETER: ['/model/uicomponents/', '/update/parameter'],
    MODEL_UICOMPONENT_MAP: ['/model/uicomponents/', '/update/map'],
    MODEL_MAP_PARAMETER: ['/model/uicomponent/map/', '/update/parameter'],
    MODEL_MAPCOMPONENT_PARAMETER: ['/model/uicomponent/map/mapcomponent/', '/update/parameter'],

    VIEW_USER_PARAMETER: ['/view/user/', '/refresh/parameter'],
    VIEW_GATEWAY_NAME: ['/view/gateways/', '/refresh/name'],
    VIEW_GATEWAY_PROTOCOL: ['/view/gateways/', '/refresh/protocol'],
    VIEW_GATEWAY_PARAMETER: ['/view/gateways/', '/refresh/parameter'],
    VIEW_COMPONENT_PARAMETER: ['/view/components/', '/refresh/parameter'],
    VIEW_COMPONENT_REFERENCES: ['/view/component/', '/refresh/references'],
    VIEW_RELATION_PARAMETER: ['/view/relations/', '/refresh/parameter'],
    VIEW_UICOMPONENT_PARAMETER: ['/view/uicomponents/', '/refresh/parameter'],
    VIEW_UICOMPONENT_MAP: ['/view/uicomponents/', '/refresh/map'],
    VIEW_MAP_PARAMETER: ['/view/uicomponent/map/', '/refresh/parameter'],
    VIEW_MAPCOMPONENT_PARAMETER: ['/view/uicomponent/map/mapcomponent/', '/refresh/parameter']
  };
  var fixed = {
    VIEW_GATEWAYS_DEPENDENCIES: '/view/gateways/refresh/dependencies',
    VIEW_GATEWAYS_PROPERTIES: '/view/gateways/refresh/properties',
    VIEW_COMPONENTS_PROPERTIES: '/view/components/refresh/properties',
    VIEW_COMPONENTS_DEPENDENCIES: '/view/components/refresh/dependencies',
    VIEW_COMPONENTS_LIVE_VALUE: '/view/components/refresh/livevalue',
    VIEW_COMPONENTS_LIVE_HIDE: '/view/components/refresh/livevalues/hide',
    VIEW_UICOMPONENTS_DEPENDENCIES: '/view/uicomponents/refresh/dependencies',
    VIEW_KNX_ADDRESS: '/view/imported/projects/knx/refresh/address',
    VIEW_APPLICATION_PARAMETER: '/view/application/refresh/parameter',
    VIEW_APPLICATION_ICONS: '/view/application/refresh/icons',
    VIEW_APPLICATION_CONNECTION: '/view/application/refresh/connection',
    VIEW_THEME_CHANGED: '/view/theme/changed',
    VIEW_LANGUAGE_CHANGED: '/view/language/changed',
    VIEW_WINDOW_RESIZE: '/view/window/resize',
    VIEW_INTERFACE_RESIZE: '/view/interface/resize',
    VIEW_LISTS_RESIZE: '/view/lists/resize',
    VIEW_RELATIONS_RESIZE: '/view/relations/resize',
    VIEW_COMPONENTS_RESIZE: '/view/components/resize',
    VIEW_GATEWAYS_RESIZE: '/view/gateways/resize',
    VIEW_MAPS_RESIZE: '/view/interface/maps/resize',

    EVENT_LOAD_BEGIN: 'app/load/begin',
    EVENT_LOAD_END: 'app/load/end',
    EVENT_INFO: 'app/info',
    EVENT_WARNING: 'app/warning',
    EVENT_ERROR: 'app/error',
    EVENT_AUTOSAVE_BEGIN: 'app/autosave/begin',
    EVENT_AUTOSAVE_END: 'app/autosave/end',
    EVENT_UI_READY: 'zel:ui-ready'
  };
  var table = { of: function (pair, id) { return pair[0] + id + pair[1]; } };
  Object.keys(objects).forEach(function (k) { table[k] = Object.freeze(objects[k]); });
  Object.keys(fixed).forEach(function (k) { table[k] = fixed[k]; });
  return Object.freeze(table);
})();
