// View: the show/hide eye of password inputs. `attach(input, translate)` puts a button after the
// input that switches it between hidden and shown; `mask(root)` hides every attached input below
// root again; `detach(input)` takes the button and its binding away.
var ZelPassword = {
  NS: '.zelpassword',
  CLASS: 'zm-password-eye',

  attach: function (input, translate) {
    var doc = input.ownerDocument;
    if (input.zelPasswordEye) return input.zelPasswordEye;
    var tr = typeof translate === 'function' ? translate : function (t) { return t; };
    var button = doc.createElement('button');
    button.type = 'button';
    button.className = ZelPassword.CLASS;
    button.tabIndex = -1;
    button.appendChild(ZelPassword.icon(doc));
    var label = function () {
      button.title = tr(input.type === 'password' ? 'Show password' : 'Hide password');
      button.setAttribute('aria-pressed', input.type === 'password' ? 'false' : 'true');
    };
    label();
    input.parentNode.insertBefore(button, input.nextSibling);
    input.zelPasswordEye = button;
    input.zelPasswordLabel = label;
    jQuery(button).on('click' + ZelPassword.NS, function () {
      input.type = input.type === 'password' ? 'text' : 'password';
      label();
    });
    return button;
  },

  mask: function (root) {
    jQuery(root).find('input').each(function () {
      if (!this.zelPasswordEye) return;
      this.type = 'password';
      this.zelPasswordLabel();
    });
  },

  detach: function (input) {
    var button = input.zelPasswordEye;
    if (!button) return;
    jQuery(button).off(ZelPassword.NS).remove();
    input.type = 'password';
    delete input.zelPasswordEye;
    delete input.zelPasswordLabel;
  },

  // An eye drawn in lines (no font here carries an eye glyph).
  icon: function (doc) {
    var NS = 'http://www.w3.org/2000/svg';
    var svg = doc.createElementNS(NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('aria-hidden', 'true');
    [['path', { d: 'M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z' }], ['circle', { cx: '12', cy: '12', r: '3' }]]
      .forEach(function (part) {
        var el = doc.createElementNS(NS, part[0]);
        Object.keys(part[1]).forEach(function (k) { el.setAttribute(k, part[1][k]); });
        el.setAttribute('fill', 'none');
        el.setAttribute('stroke', 'currentColor');
        el.setAttribute('stroke-width', '2');
        svg.appendChild(el);
      });
    return svg;
  }
};
