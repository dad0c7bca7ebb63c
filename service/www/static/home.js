// Home page: the signed-in user's documents, transfers through the client, membership.
(function () {
  'use strict';
  var state = { groupId: '', path: [], items: [], selected: {}, dragPaths: [], sessionGone: false };
  var transfers = {};
  var $ = function (id) { return document.getElementById(id); };

  function parentId() { return state.path.length ? state.path[state.path.length - 1].id : '0'; }

  function downloadRecord(item) {
    return { id: item.id, groupid: item.groupid, fname: item.fname, fsize: item.fsize, ftype: 'file', historyid: item.historyid };
  }

  function openItem(item, popup) {
    if (item.ftype === 'folder') {
      state.path.push({ id: item.id, name: item.fname });
      return loadFolder();
    }
    if (popup) {
      // The client turns a named pop-up into a document tab; the name carries the file name.
      window.open(item.url, JSON.stringify({ fname: item.fname }));
    } else if (!Zeb.call('openFile', { url: item.url, fileName: item.fname })) {
      window.location.href = item.url;
    }
  }

  function download(items) {
    items = items.filter(function (i) { return i.ftype === 'file'; });
    if (!items.length) return;
    if (Zeb.hasBridge) {
      Zeb.call('callFileDownload', { files: items.map(downloadRecord) });
      return;
    }
    items.forEach(function (item) {
      var link = Zeb.el('a', { href: '/api/v1/files/' + item.id + '/content', download: item.fname });
      document.body.appendChild(link);
      link.click();
      link.remove();
    });
  }

  function renderCrumbs() {
    var crumbs = $('crumbs');
    crumbs.textContent = '';
    crumbs.appendChild(Zeb.el('a', { text: '我的文档', onclick: function () { state.path = []; loadFolder(); } }));
    state.path.forEach(function (step, index) {
      crumbs.appendChild(document.createTextNode(' / '));
      crumbs.appendChild(Zeb.el('a', { text: step.name, onclick: function () { state.path = state.path.slice(0, index + 1); loadFolder(); } }));
    });
  }

  function renderRows() {
    var rows = $('rows');
    rows.textContent = '';
    $('empty').classList.toggle('hidden', state.items.length > 0);
    state.items.forEach(function (item) {
      var box = Zeb.el('input', { type: 'checkbox' });
      box.checked = !!state.selected[item.id];
      box.disabled = item.ftype !== 'file';
      box.addEventListener('change', function () {
        if (box.checked) state.selected[item.id] = item; else delete state.selected[item.id];
        $('download-selected').disabled = !Object.keys(state.selected).length;
      });
      var name = Zeb.el('span', { title: item.fname, onclick: function () { openItem(item, false); } },
        [Zeb.el('img', { src: '/static/icons/' + item.kind + '.png', alt: '' }), Zeb.el('span', { text: item.fname })]);
      var actions = Zeb.el('td', {}, item.ftype === 'file' ? [
        Zeb.el('button', { class: 'link', text: '打开', onclick: function () { openItem(item, false); } }),
        Zeb.el('button', { class: 'link', text: '弹窗打开', onclick: function () { openItem(item, true); } }),
        Zeb.el('button', { class: 'link', text: '下载', onclick: function () { download([item]); } })
      ] : [Zeb.el('button', { class: 'link', text: '进入', onclick: function () { openItem(item, false); } })]);
      rows.appendChild(Zeb.el('tr', {}, [
        Zeb.el('td', {}, [box]),
        Zeb.el('td', { class: 'name' }, [name]),
        Zeb.el('td', { text: item.ftype === 'file' ? Zeb.size(item.fsize) : '—' }),
        Zeb.el('td', { text: Zeb.date(item.mtime) }),
        actions
      ]));
    });
  }

  function loadFolder() {
    renderCrumbs();
    state.selected = {};
    $('download-selected').disabled = true;
    if (!state.groupId) return Promise.resolve();
    return Zeb.api('GET', '/api/v1/files?groupid=' + encodeURIComponent(state.groupId) +
      '&parentid=' + encodeURIComponent(parentId())).then(function (r) {
      if (r.errCode) return Zeb.toast(Zeb.errorText(r.errCode, r.errMsg));
      state.items = r.data.items;
      renderRows();
    });
  }

  function loadUser() {
    return Zeb.api('GET', '/api/v1/user/info').then(function (r) {
      if (r.errCode) return;
      $('user-name').textContent = r.data.displayName;
      $('avatar').src = r.data.avatarUrl;
      var vip = $('vip');
      vip.textContent = r.data.vipLevel ? (r.data.vipLevel > 1 ? '超级会员' : '会员') + ' · ' + Zeb.date(r.data.vipExpiresAt).slice(0, 10) + ' 到期' : '普通用户';
      vip.classList.toggle('on', r.data.vipLevel > 0);
      $('vip-button').textContent = r.data.vipLevel ? '续费会员' : '开通会员';
    });
  }

  // ---- transfers

  function transferRow(key, title) {
    if (transfers[key]) return transfers[key];
    $('no-transfers').classList.add('hidden');
    var row = {
      node: Zeb.el('div', { class: 'transfer' }),
      name: Zeb.el('span', { text: title }),
      status: Zeb.el('span', { class: 'muted' }),
      bar: Zeb.el('div'),
      actions: Zeb.el('div', { class: 'actions' })
    };
    row.node.appendChild(Zeb.el('div', { class: 'title' }, [row.name, row.status]));
    row.node.appendChild(Zeb.el('div', { class: 'bar' }, [row.bar]));
    row.node.appendChild(row.actions);
    $('transfer-list').insertBefore(row.node, $('transfer-list').firstChild);
    transfers[key] = row;
    return row;
  }

  function clock(ms) {
    var d = new Date(ms);
    return [d.getHours(), d.getMinutes(), d.getSeconds()].map(function (n) { return (n < 10 ? '0' : '') + n; }).join(':');
  }

  function cancelButton(s, isDownload) {
    return Zeb.el('button', { class: 'link', text: '取消', onclick: function () {
      if (isDownload) Zeb.call('cancelFileDownload', { files: [{ id: s.fileId, saveDir: s.saveDir }] });
      else Zeb.call('cancelFileUpload', { path: s.path });
    } });
  }

  // A "failed" with retrying set is not the end: the client tries again by itself.
  function showState(row, s, isDownload) {
    var retrying = s.state === 'failed' && s.retrying === true;
    var texts = { start: '等待中', progress: (s.percent || 0) + '%', done: '已完成', failed: '失败', canceled: '已取消' };
    row.status.textContent = retrying ? '重试中' : (texts[s.state] || s.state);
    row.bar.style.width = (s.state === 'done' ? 100 : (s.percent || 0)) + '%';
    row.node.className = 'transfer ' + (retrying ? 'retrying' : s.state);
    row.actions.textContent = '';
    var running = retrying || s.state === 'start' || s.state === 'progress';
    // Only the client's own transfers can be canceled through it.
    if (running && (isDownload || s.path)) row.actions.appendChild(cancelButton(s, isDownload));
    if (retrying) {
      var when = s.errCode === 'userNotLogin' ? '登录后继续'
        : Zeb.errorText(s.errCode, s.errMsg) + '，' + (s.retryAt ? clock(s.retryAt) + ' 重试' : '稍后重试');
      row.actions.appendChild(Zeb.el('span', { class: 'muted', text: when }));
    } else if (s.state === 'failed') {
      row.actions.appendChild(Zeb.el('span', { class: 'error', text: Zeb.errorText(s.errCode, s.errMsg) }));
    } else if (isDownload && s.state === 'progress' && s.speed) {
      row.actions.appendChild(Zeb.el('span', { class: 'muted', text: Zeb.size(s.speed) + '/s' }));
    } else if (isDownload && s.state === 'done') {
      var fname = (s.savePath || '').split(/[\\/]/).pop() || s.fileName;
      row.name.textContent = fname;
      row.actions.appendChild(Zeb.el('button', { class: 'link', text: '打开文件夹', onclick: function () {
        Zeb.call('openFolder', { dir: s.saveDir, fname: fname });
      } }));
    }
  }

  window.zebOnDownloadState = function (text) {
    var s;
    try { s = JSON.parse(text); } catch (e) { return; }
    showState(transferRow('d:' + s.fileId + '|' + s.saveDir, '下载 ' + (s.fileName || '')), s, true);
  };

  window.zebOnUploadState = function (text) {
    var s;
    try { s = JSON.parse(text); } catch (e) { return; }
    var name = s.fileName || (s.path || '').split(/[\\/]/).pop();
    showState(transferRow('u:' + s.path, '上传 ' + name), s, false);
    if (s.state === 'done') loadFolder();
  };

  window.zebOnDragEnter = function (text) {
    try { state.dragPaths = JSON.parse(text).files || []; } catch (e) { state.dragPaths = []; }
  };

  window.zebOnVipUpgrade = function () { loadUser(); };

  window.zebOnNetState = function (online) {
    $('net').className = 'net ' + (online ? 'online' : 'offline');
    $('net-text').textContent = online ? '网络正常' : '网络不可用';
  };

  function probe() {
    if (Zeb.hasBridge) {
      Zeb.call('networkStateChanged', { callback: 'zebOnNetState' });
    } else {
      fetch('/robots.txt', { cache: 'no-store' }).then(function (r) { window.zebOnNetState(r.ok); },
        function () { window.zebOnNetState(false); });
    }
  }

  // Without the client: upload straight to the service.
  function uploadInBrowser(files) {
    Array.prototype.forEach.call(files, function (file) {
      var key = 'b:' + file.name + ':' + Date.now() + Math.random();
      var row = transferRow(key, '上传 ' + file.name);
      var fail = function (r) { showState(row, { state: 'failed', errCode: r.errCode, errMsg: r.errMsg }, false); };
      showState(row, { state: 'start' }, false);
      Zeb.api('POST', '/api/v1/uploads', { groupid: state.groupId, parentid: parentId(), fname: file.name, fsize: file.size }).then(function (r) {
        if (r.errCode) return fail(r);
        if (r.data.done) { showState(row, { state: 'done' }, false); return loadFolder(); }
        return fetch('/api/v1/uploads/' + r.data.uploadId + '?offset=0', { method: 'PUT', credentials: 'same-origin', body: file })
          .then(function (res) { return res.json(); })
          .then(function (p) { if (p.errCode) return fail(p); showState(row, { state: 'done' }, false); loadFolder(); },
            function () { fail({ errCode: 'NetworkError' }); });
      });
    });
  }

  function wire() {
    $('upload-file').addEventListener('click', function () {
      if (Zeb.hasBridge) Zeb.call('callFileUploader', { isDir: false, groupid: state.groupId, parentid: parentId() });
      else $('file-input').click();
    });
    $('upload-folder').addEventListener('click', function () {
      Zeb.call('callFileUploader', { isDir: true, groupid: state.groupId, parentid: parentId() });
    });
    $('file-input').addEventListener('change', function (e) { uploadInBrowser(e.target.files); e.target.value = ''; });
    $('download-selected').addEventListener('click', function () {
      download(Object.keys(state.selected).map(function (id) { return state.selected[id]; }));
    });
    $('select-all').addEventListener('change', function (e) {
      state.selected = {};
      if (e.target.checked) state.items.forEach(function (i) { if (i.ftype === 'file') state.selected[i.id] = i; });
      renderRows();
      $('download-selected').disabled = !Object.keys(state.selected).length;
    });
    $('vip-button').addEventListener('click', function () {
      if (!Zeb.call('openPayment', { csource: 'home' })) window.location.href = '/vcl_svr/static/zebpay?csource=home';
    });
    $('relogin').addEventListener('click', function () { Zeb.call('lumoLogin'); });

    var depth = 0;
    document.addEventListener('dragenter', function (e) { e.preventDefault(); depth++; $('drop-overlay').classList.remove('hidden'); });
    document.addEventListener('dragleave', function () { if (--depth <= 0) { depth = 0; $('drop-overlay').classList.add('hidden'); } });
    document.addEventListener('dragover', function (e) { e.preventDefault(); });
    document.addEventListener('drop', function (e) {
      e.preventDefault();
      depth = 0;
      $('drop-overlay').classList.add('hidden');
      if (Zeb.hasBridge) {
        if (state.dragPaths.length)
          Zeb.call('uploadFileDrag', { groupid: state.groupId, parentid: parentId(), files: state.dragPaths });
        state.dragPaths = [];
      } else if (e.dataTransfer && e.dataTransfer.files.length) {
        uploadInBrowser(e.dataTransfer.files);
      }
    });
    window.addEventListener('online', probe);
    window.addEventListener('offline', probe);
  }

  Zeb.onSessionGone = function () {
    if (state.sessionGone) return;
    state.sessionGone = true;
    $('session-gone').classList.remove('hidden');
    $('user-name').textContent = '未登录';
    // Tell the client once; it shows its own re-login dialog.
    if (Zeb.hasBridge) Zeb.call('lumoLogin');
  };

  Zeb.bridgeNotice();
  wire();
  if (Zeb.hasBridge) {
    Zeb.call('fileDownloadListener', { callback: 'zebOnDownloadState' });
    Zeb.call('fileUploadListener', { callback: 'zebOnUploadState' });
    Zeb.addListener('ondragenter', 'zebOnDragEnter');
    Zeb.addListener('vipUpgradeListener', 'zebOnVipUpgrade');
  } else {
    $('upload-folder').disabled = true;
    $('relogin').textContent = '去登录';
    $('relogin').onclick = function () { window.location.href = '/v1/accountlogin'; };
  }
  probe();
  setInterval(probe, 30000);
  loadUser();
  Zeb.api('GET', '/api/v1/groups').then(function (r) {
    if (!r.errCode && r.data.groups.length) state.groupId = r.data.groups[0].groupid;
    return loadFolder();
  }).then(Zeb.ready, Zeb.ready);
})();
