// Shared parts of the login pages: the client's function list, errors, handing results to the client.
(function () {
  'use strict';
  var Login = {
    functions: [],

    /** Asks the client which login callbacks it offers; the answer calls zebOnFunctionList(list). */
    start: function () {
      window.zebOnFunctionList = function (list) {
        Login.functions = (list || []).map(function (f) { return f.function; });
        document.documentElement.classList.add('has-functions');
      };
      Zeb.bridgeNotice();
      if (Zeb.hasBridge) Zeb.call('getFunctionList', { callback: 'zebOnFunctionList' });
      Zeb.ready();
    },

    showError: function (node, r) {
      node.textContent = r && r.errCode ? Zeb.errorText(r.errCode, r.errMsg) : '';
    },

    /** Posts the form's request with its button disabled until the answer; an error answer is shown. */
    submit: function (path, body, button, errorNode) {
      button.disabled = true;
      errorNode.textContent = '';
      return Zeb.api('POST', path, body).then(function (r) {
        button.disabled = false;
        if (r.errCode) Login.showError(errorNode, r);
        return r;
      });
    },

    /** The page's sign-in is complete on the service side: hand the ssid to the client (verifyCallback
        unless the page names another callback). */
    verified: function (ssid, status, callback) {
      if (Zeb.call(callback || 'verifyCallback', { ssid: ssid })) {
        status.textContent = '验证成功，正在登录…';
      } else {
        status.textContent = '验证成功。请在 ZEB 文档客户端中完成登录。';
      }
    },

    back: function () {
      if (!Zeb.call('backToNativeLogin')) window.history.back();
    }
  };
  window.Login = Login;
})();
