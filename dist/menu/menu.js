// The menu bar's data: the top menus with their entries, the languages, the tool windows and the
// scripts. `menu.bar(_D)` answers the rows with their labels translated (built anew on every
// language change). A row: {label, cls, icon, command, toggle, sub: [rows], act}; a row without
// label is a separator. `act` says what choosing the entry does; MainMenu walks it:
//   window: [window id, params] of presenter.getWindow(id).show(undefined, params)
//   run: a MainMenu method of its own, with args; script: a page script run after 1 ms; tool: a tool window
//   discard: ask to discard first; flush: write the interface editor back first; later: after 1 ms;
//   server: needs a connection; ask: a question answered with Ok first (the wizards' scripts check the
//   connection themselves, with their own text)
var menu = (function () {
  'use strict';

  var LANGUAGES = [
    ['en', 'English'], ['it', 'Italian'], ['fr', 'French'], ['de', 'Deutsch'], ['ch', 'Chinese'], ['cs', 'Czech'],
    ['sk', 'Slovak'], ['bg', 'Bulgarian'], ['da', 'Danish'], ['el', 'Greek'], ['es', 'Spanish'], ['et', 'Estonian'],
    ['fi', 'Finnish'], ['ga', 'Irish'], ['hr', 'Croatian'], ['hu', 'Hungarian'], ['lt', 'Lithuanian'],
    ['lv', 'Latvian'], ['mt', 'Maltese'], ['nl', 'Dutch'], ['pl', 'Polish'], ['pt', 'Portuguese'],
    ['ro', 'Romanian'], ['sl', 'Slovenian'], ['sv', 'Swedish'], ['tr', 'Turkish']
  ];

  // Tool windows: non-modal with Minimize, Maximize and Close unless modal; `open` names the MainMenu
  // method called with the window's element and key once its content is loaded. `hideOnClose`: choosing
  // the entry again shows the same window, and `reopen` ("Owner.method" of the tool's own scripts) is
  // then called like `open`; `onClose` names a ToolWindows handler, loaded with the content.
  var DEVICES = 'openDevices';
  var TOOLS = {
    import_ets_project: { holder: 'import_ets_project', modal: true, resizable: true, width: 875, height: 575,
      minWidth: 300, minHeight: 200, title: 'Import ETS project Wizard', content: 'tools/import_ets_project.html' },
    import_only: { holder: 'setuponly', width: 600, title: 'ONLY project Wizard', content: 'tools/ONLY/ONLYSetup.html',
      hideOnClose: true, reopen: 'ONLYSetup.reopen' },
    import_modbus_from_csv: { holder: 'importmodbus', width: 600, title: 'Import modbus from CSV',
      content: 'tools/import_modbus_csv.html' },
    zwave: { holder: 'zwavewindow', width: 800, height: 450, title: 'ZWave configuration', content: 'tools/zwave.html', open: DEVICES },
    zwave3: { holder: 'zwavewindow', width: 800, height: 450, title: 'ZWave configuration', content: 'tools/zwave3.html', open: DEVICES },
    zigbee: { holder: 'zwavewindow', width: 800, height: 450, title: 'Zigbee configuration', content: 'tools/zigbee.html', open: DEVICES },
    bacnet: { holder: 'zwavewindow', width: 800, height: 450, title: 'BACnet configuration', content: 'tools/bacnet.html', open: DEVICES },
    // opened from the gateway panel
    bacnet_client: { holder: 'bacnetscanwindow', width: 800, height: 450, title: 'BACnet Scan', content: 'tools/bacnet_client.html', open: DEVICES },
    denon: { holder: 'denonwindow', width: 800, height: 450, title: 'Denon configuration', content: 'tools/setup_denon.html', open: DEVICES },
    // opened from an info component's Z-Wave parameters
    zwave_device: { holder: 'zwavedevicewindow', width: 800, height: 450, title: 'ZWave device configuration',
      content: 'tools/zwave_device_configuration.html', open: DEVICES },
    convert_knx_rs485: { holder: 'convert_knx_rs485', modal: true, resizable: true, width: 850, height: 512,
      minWidth: 300, minHeight: 200, title: 'Convert RS485 / KNX Wizard', content: 'tools/convert_knx_rs485.html',
      onClose: 'storeConverterRules' },
    export_mqtt2: { holder: 'temp_window', width: 800, height: 450, title: 'MQTT/API public component references',
      content: 'tools/export_public_components.html', onClose: 'storeMqttTopics' },
    // F1 in the editor tab
    editor_help: { holder: 'temp_window', modal: true, resizable: true, width: 740, height: 560, minWidth: 590, minHeight: 530,
      title: 'Interface Editor Help', content: 'js/View/ZM_UI/UIHelp.html', closeOnEscape: true, removeOnClose: true }
  };

  function server(command, extra) {
    var act = { server: true, run: 'serverCommand', args: [command] };
    Object.keys(extra || {}).forEach(function (k) { act[k] = extra[k]; });
    return act;
  }

  function bar(_D) {
    var sep = {};
    return [
      { label: _D('File'), cls: 'mm-file', refresh: 'file', sub: [
        { label: _D('New'), command: 'file_new', act: { discard: true, later: true, run: 'newProject' } },
        { label: _D('Open...'), command: 'file_open', act: { discard: true, run: 'openProject' } },
        { label: _D('Open recent'), cls: 'mm-recents', sub: [] },
        { label: _D('Reopen last project'), cls: 'mm-reopen-last', command: 'reopen_last', toggle: true,
          act: { run: 'toggleReopenLast' }, sub: [
            { label: _D('Save password'), cls: 'mm-reopen-password', command: 'reopen_save_password', toggle: true,
              act: { run: 'toggleSavePassword' } }
          ] },
        sep,
        { label: _D('Save'), command: 'file_save', act: { later: true, run: 'save' } },
        { label: _D('Save As'), command: 'file_saveas', act: { later: true, run: 'saveAs' } },
        sep,
        { label: _D('Preferences'), command: 'preferences', act: { window: ['preferences'] } },
        { label: _D('About'), cls: 'mm-about', command: 'project-info', act: { window: ['project-info'] } },
        { label: _D('Check for updates'), command: 'check_updates', act: { window: ['appUpdate', { check: true }] } },
        sep,
        { label: _D('Exit'), command: 'exit', act: { discard: true, run: 'exit' } }
      ] },
      { label: _D('Project'), cls: 'mm-project', refresh: 'project', sub: [
        { label: _D('Connect'), cls: 'mm-connect', command: 'connect', act: { window: ['databaseManager', { command: 'connect' }] } },
        { label: _D('Disconnect'), cls: 'mm-disconnect', command: 'disconnect', act: { run: 'disconnect' } },
        sep,
        { label: _D('Upload to server'), command: 'upload', act: { run: 'upload' } },
        { label: _D('Download from server'), command: 'download', act: { window: ['databaseManager', { command: 'download' }] } },
        sep,
        { label: _D('Icon sets'), command: 'icons-edit', act: { flush: true, run: 'iconSets' } }
      ] },
      { label: _D('Users'), cls: 'mm-users', refresh: 'users', sub: [
        { label: _D('New user'), command: 'users-new', act: { flush: true, run: 'userWindow', args: ['new'] } },
        { label: _D('Edit user'), command: 'users-edit', act: { flush: true, run: 'userWindow', args: ['edit'] } },
        sep,
        { label: _D('Import interface from'), cls: 'mm-import-interface', sub: [] },
        { label: _D('Test mode'), cls: 'mm-test-mode', command: 'project_test_mode_menu', act: { run: 'testMode' } },
        sep
      ] },
      { label: _D('Tools'), cls: 'mm-tools', sub: [
        { label: _D('Import'), sub: [
          { label: _D('Ets groups'), command: 'import_ets', act: { flush: true, window: ['etsProject', {}] } },
          { label: _D('Ets project'), command: 'import_ets_project', act: { flush: true, tool: 'import_ets_project' } },
          { label: _D('Lutron RA2 Select'), command: 'lutronra2s', act: { flush: true, script: 'parsers/lutron/ra2select.js' } },
          { label: _D('Satel'), command: 'satel', act: { flush: true, script: 'parsers/satel/satel.js' } },
          { label: _D('Vimar by-me'), command: 'vimar', act: { flush: true, script: 'parsers/vimar/byme.js' } },
          { label: _D('ONLY'), command: 'import_only', act: { flush: true, tool: 'import_only' } },
          { label: _D('Import Modbus from CSV'), command: 'import_modbus_from_csv', act: { flush: true, tool: 'import_modbus_from_csv' } },
          { label: _D('ZWave'), command: 'zwave', act: { tool: 'zwave' } },
          { label: _D('ZWave 3'), command: 'zwave3', act: { tool: 'zwave3' } },
          { label: _D('ZigBee'), command: 'zigbee', act: { tool: 'zigbee' } },
          { label: _D('BACNet'), command: 'bacnet', act: { tool: 'bacnet' } },
          { label: _D('RS485 / KNX converter'), command: 'convert_knx_rs485', act: { flush: true, tool: 'convert_knx_rs485' } }
        ] },
        { label: _D('Export'), sub: [
          { label: _D('Export MQTT'), command: 'export_mqtt', act: { flush: true, script: 'parsers/mqtt/export.js' } },
          { label: _D('Export MQTT 2'), command: 'export_mqtt2', act: { flush: true, tool: 'export_mqtt2' } }
        ] },
        sep,
        { label: _D('Execute file script'), command: 'execute_script', act: { flush: true, run: 'executeFileScript' } },
        { label: _D('Scripts'), sub: [
          { label: _D('Change variable for all components in the group'), command: 'change_variable',
            act: { flush: true, script: 'tools/change-variable-multi.js' } },
          { label: _D('Change gateway for all components in the group'), command: 'change_gateway',
            act: { flush: true, script: 'tools/change-gateway.js' } },
          { label: _D('Clean memory params of unused gateway'), command: 'clean_memory_params',
            act: { flush: true, script: 'tools/cleanunusedparams.js' } },
          { label: _D('By-Me to Knx'), command: 'byme_to_knx', act: { flush: true, script: 'tools/byme-to-knx-address.js' } },
          { label: _D('Setup ZWave network'), command: 'setup_zwave', act: { flush: true, script: 'tools/setupzwave2.js' } },
          { label: _D('Setup UPnP'), command: 'setup_upnp', act: { flush: true, script: 'tools/setupupnp.js' } },
          { label: _D('Make HTML'), command: 'make_html', act: { flush: true, script: 'tools/makehtml.js' } },
          { label: _D('Convert Voice Control'), command: 'convert_voice_control',
            act: { flush: true, script: 'tools/convert_voice_control.js' } },
          { label: _D('Log'), command: 'log', act: { run: 'logWindow' } },
          { label: _D('ART-ECO'), command: 'arteco', act: { flush: true, run: 'arteco' } },
          { label: _D('shutdown'), command: 'shutdown', act: { run: 'serverCommand', args: ['shutdown'] } },
          { label: _D('Export Virtual Feedback KNX Groups'), command: 'exp_knx_virtual_fb_group',
            act: { script: 'script/export_knx_virtual_feedback_groups.js' } },
          { label: _D('Import Virtual Feedback KNX Groups'), command: 'imp_knx_virtual_fb_group',
            act: { script: 'script/import_knx_virtual_feedback_groups.js' } },
          { label: _D('Export KNX components to txt'), command: 'exp_knx_to_txt', act: { script: 'script/export_knx_table.js' } }
        ] }
      ] },
      { label: _D('Server'), cls: 'mm-server', refresh: 'server', sub: [
        { label: _D('Install logic Stable'), command: 'install_stable_logic', act: server('install_stable_logic') },
        { label: _D('Install logic Beta'), command: 'install_beta_logic', act: server('install_beta_logic') },
        sep,
        { label: _D('Stop logic'), command: 'stop_logic', act: server('stop_logic') },
        { label: _D('Start logic'), command: 'start_logic', act: server('start_logic') },
        sep,
        { label: _D('Start KNX gateway'), command: 'startknxgateway', act: { server: true, run: 'startKnxGateway' } },
        { label: _D('Stop KNX gateway'), command: 'stopknxgateway', act: server('stopknxgateway') },
        sep,
        { label: _D('Cloud ports'), command: 'cloud_ports_wizard', act: { script: 'tools/cloud_ports_wizard.js' } },
        { label: _D('OpenVPN'), command: 'openvpn_wizard', act: { script: 'tools/openvpn_wizard.js' } },
        sep,
        { label: _D('Services restart'), command: 'services_restart', act: server('services_restart') },
        { label: _D('Reboot'), command: 'device_reboot', act: server('device_reboot') },
        { label: _D('Restore database'), command: 'restore_database',
          act: server('restore_database', { ask: _D('Are you sure you want to restore the database?') }) },
        { label: _D('Delete all data'), command: 'delete_all_data',
          act: server('delete_all_data', { ask: _D('Are you sure you want to delete all data?') }) },
        { label: _D('Backup'), command: 'backup_wizard', act: { script: 'tools/backup_wizard.js' } },
        sep,
        { label: _D('Open web configurator'), cls: 'mm-web-configurator', command: 'open_web_configurator',
          act: { run: 'openWebConfigurator' } },
        { label: _D('Disable web page (8080)'), command: 'disable_web_page', act: server('disable_web_page') },
        { label: _D('Enable web page (8080)'), command: 'enable_web_page', act: server('enable_web_page') }
      ] },
      { label: _D('Language'), cls: 'mm-language', refresh: 'language', sub: LANGUAGES.map(function (l) {
        return { label: _D(l[1]), cls: 'mm-language-' + l[0], command: 'language_' + l[0], act: { run: 'setLanguage', args: [l[0]] } };
      }).sort(function (a, b) { return a.label.localeCompare(b.label); }) },
      { label: _D('Mode'), cls: 'mm-mode', refresh: 'mode', sub: [
        { label: _D('Lite'), cls: 'mm-mode-lite', command: 'mode_lite', act: { run: 'setMode', args: ['lite'] } },
        { label: _D('Pro'), cls: 'mm-mode-pro', command: 'mode_pro', act: { run: 'setMode', args: ['pro'] } },
        { label: _D('Beta'), cls: 'mm-mode-beta', command: 'mode_beta', act: { run: 'setMode', args: ['beta'] } }
      ] }
    ];
  }

  return Object.freeze({ LANGUAGES: LANGUAGES, TOOLS: TOOLS, bar: bar });
})();
