// Keeps a properties panel's Remove button in the panel's footer, below the scrolling part.
var PanelFooter = {
  watch: function (panelSelector, buttonSelector) {
    var $panel = $(panelSelector);
    var $footer = $panel.children('.panel-footer');
    if (!$footer.length) $footer = $('<div class="panel-footer">').appendTo($panel);
    $footer.empty();
    $panel.children('.container').find(buttonSelector).first().appendTo($footer);
    return $footer;
  }
};
