// Shared helpers of the service's pages: the client bridge, the JSON API and small UI bits.
(function () {
  'use strict';

  var messages = {
    wrongPassword: '账号或密码错误', InvalidAccount: '账号或密码错误', InvalidCaptcha: '验证码错误',
    InvalidCallback: '无效的回调地址', UserNotExists: '账号或密码错误', UserIsBanned: '账号涉嫌违规已被封号',
    InvalidRole: '无效的权限参数', UserNotActive: '账号未激活', UserSuspend: '账号已被冻结，解封请联系客服',
    UserIsLimited: '账号功能受限', UserIsDeleted: '账号已经被删除', permissionDenied: '请使用企业管理员账号登录',
    apiRateLimitExceede: '您的操作频率过快，请稍后重试', CorpUserDenied: '该功能暂未向企业用户开放',
    SecondVerifyFail: '验证失败', unKnownError: '网络连接异常，请稍后重试', NeedCaptcha: '请输入验证码'
  };

  var Zeb = {
    hasBridge: typeof window.cefQuery === 'function',

    /** Sends one request to the client: "method(" + JSON object + ")". No answer comes back. */
    call: function (method, args) {
      if (typeof window.cefQuery !== 'function') {
        Zeb.toast('此功能需要在 ZEB 文档客户端中使用');
        return false;
      }
      var request = Object.assign({ method: method }, args || {});
      window.cefQuery({
        request: method + '(' + JSON.stringify(request) + ')',
        persistent: false,
        onSuccess: function () {},
        onFailure: function () {}
      });
      return true;
    },

    addListener: function (eventName, callbackName) {
      return Zeb.call('common.event.addEventListener',
        { params: { eventName: eventName, callbackName: callbackName, isResultBase64: false } });
    },

    /** Calls the service's JSON API; resolves to {errCode, errMsg, data, status}. */
    api: function (method, path, body, extraHeaders) {
      var init = { method: method, credentials: 'same-origin', headers: Object.assign({}, extraHeaders || {}) };
      if (body !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
      }
      return fetch(path, init).then(function (response) {
        return response.json().then(function (json) {
          json.status = response.status;
          if (json.errCode === 'userNotLogin' && Zeb.onSessionGone) Zeb.onSessionGone();
          return json;
        }, function () {
          return { errCode: 'unKnownError', errMsg: '', data: {}, status: response.status };
        });
      }, function () {
        return { errCode: 'NetworkError', errMsg: '网络连接暂不可用，请稍后重试', data: {}, status: 0 };
      });
    },

    errorText: function (errCode, errMsg) {
      return messages[errCode] || errMsg || '网络连接暂不可用，请稍后重试';
    },

    query: function (name) {
      return new URLSearchParams(window.location.search).get(name);
    },

    el: function (tag, attrs, children) {
      var node = document.createElement(tag);
      Object.keys(attrs || {}).forEach(function (key) {
        if (key === 'text') node.textContent = attrs[key];
        else if (key === 'class') node.className = attrs[key];
        else if (key.indexOf('on') === 0) node.addEventListener(key.slice(2), attrs[key]);
        else node.setAttribute(key, attrs[key]);
      });
      (children || []).forEach(function (child) { if (child) node.appendChild(child); });
      return node;
    },

    size: function (bytes) {
      if (bytes < 1024) return bytes + ' B';
      var units = ['KB', 'MB', 'GB'], value = bytes / 1024, i = 0;
      while (value >= 1024 && i < units.length - 1) { value /= 1024; i++; }
      return value.toFixed(value < 10 ? 1 : 0) + ' ' + units[i];
    },

    date: function (seconds) {
      var d = new Date(seconds * 1000);
      function two(n) { return (n < 10 ? '0' : '') + n; }
      return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
        two(d.getHours()) + ':' + two(d.getMinutes());
    },

    toast: function (text) {
      var box = document.getElementById('zeb-toast');
      if (!box) {
        box = Zeb.el('div', { id: 'zeb-toast', class: 'toast' });
        document.body.appendChild(box);
      }
      box.textContent = text;
      box.classList.add('show');
      clearTimeout(Zeb._toastTimer);
      Zeb._toastTimer = setTimeout(function () { box.classList.remove('show'); }, 3000);
    },

    /** A strip at the top of pages opened outside the client. */
    bridgeNotice: function () {
      if (Zeb.hasBridge) return;
      var strip = Zeb.el('div', { class: 'bridge-notice',
        text: '当前页面不在 ZEB 文档客户端中打开，打开文档、下载、上传等客户端功能不可用。' });
      document.body.insertBefore(strip, document.body.firstChild);
    },

    /** Tells the client the page script is ready (hides the client's spinner). */
    ready: function () {
      if (Zeb.hasBridge) Zeb.call('jsLoadedFinished');
    }
  };

  window.Zeb = Zeb;
})();
